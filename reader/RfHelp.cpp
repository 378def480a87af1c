// Bit descriptions of the RF registers, logged by a click on a column label.
#include "reader/RfParams.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

namespace {

// Ties the control ID of a column label to its help. The text points at a string literal, so
// nothing has to free it.
struct RfHelpText {
    int labelId;
    const char* text;
};

// Inner lines break with CR LF and the last line of an entry ends without one; a new entry should
// keep that form.
const RfHelpText kHelpTexts[] = {
    {IDC_HELP_TXAMP,
     "TxAmp:\r\n"
     "bit7-6: reduce amplitude; 00 -100mV, 40 -250mV, 80 -500mV, C0 -1000mV;\r\n"
     "bit4-0: Type A 无效, Type B rang 8% - 14%\r\n"
     "0x08: 8.1%  0x09: 8.7%  0x0A: 9.3%  0x0B: 9.9%  0x0C: 10.5% 0x0D: 11.1%\r\n"
     "0x0E: 11.7% 0x0F: 12.4% 0x10: 13.0% 0x11: 13.6% 0x12: 14.3% 0x13: 14.9%"},
    {IDC_HELP_TXCON,
     "TxCon: \r\n"
     "bit7-4: OvershootT2; bit3: Cwmax; bit2: TxInv; bit1-0: TxSel"},
    {IDC_HELP_TXI,
     "TxI: \r\n"
     "bit7-4: OvershootT1; bit3-0: tx_set_iLoad;"},
    {IDC_HELP_RXTHRESHOLD,
     "RxThreshold: \r\n"
     "bit7-4: MinLevel; bit3-0: MinLevelP;"},
    {IDC_HELP_RXANA,
     "RxAna:\r\n"
     "    gain hpcf      gain hpcf      gain hpcf      gain hpcf\r\n"
     "0x00: 35 2.6   0x01: 43 2.6   0x02: 51 2.3   0x03: 60 2.3\r\n"
     "0x04: 34 2.6   0x05: 42 2.6   0x06: 50 2.3   0x07: 59 2.3\r\n"
     "0x08: 33 2.7   0x09: 41 2.7   0x0A: 49 2.4   0x0B: 58 2.5\r\n"
     "0x0C: 30 3.1   0x0D: 39 3.0   0x0E: 41 2.7   0x0F: 55 2.6"},
};

} // namespace

void LogRfHelp(CKovalenView& view, int labelId)
{
    // The scan does not stop at a match, so a label ID must stand in the table once; a second
    // entry with the same ID would log its text as well.
    for (const RfHelpText& help : kHelpTexts)
        if (help.labelId == labelId)
            view.AppendLog(help.text);
}
