/*
 * Moves the RF register block between the reader and the dialog's edits through the shared block
 * helpers, and turns the block's first byte into the chip line. Two tables tie the edits to byte
 * offsets; they differ in order but agree on the offsets, with Type B eight bytes after Type A. A
 * successful read also refreshes the chip text.
 */
#include "reader/RfParams.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"
#include "reader/ParamFields.h"
#include "reader/ReaderSession.h"

#include "crypto/Hex.h"
#include "platform/Profile.h"

#include <iterator>

namespace {

const unsigned char kReadCommand[] = {0xFF, 0x00, 0x05, 0x10, 0x00};
// Length of the bytes FF 00 05 11 10 that open a write; the last of them, 0x10 = 16, is the data
// length and must equal kBlockLength.
constexpr DWORD kHeaderLength = 5;
constexpr DWORD kBlockLength = 16;
constexpr unsigned kChipValueCapacity = 260;
constexpr std::size_t kChipValuePrefix = 3;   // characters of the value not shown

// Read fills the edits row by row, Type A then Type B.
const ParamField kReadFields[] = {
    {IDC_A_TXAMP, 3, nullptr},  {IDC_A_TXCON, 4, nullptr},        {IDC_A_TXI, 5, nullptr},
    {IDC_A_RXTHRESHOLD, 6, nullptr}, {IDC_A_RXANA, 7, nullptr},   {IDC_B_TXAMP, 11, nullptr},
    {IDC_B_TXCON, 12, nullptr}, {IDC_B_TXI, 13, nullptr},         {IDC_B_RXTHRESHOLD, 14, nullptr},
    {IDC_B_RXANA, 15, nullptr},
};

// Write checks register by register, Type A before Type B.
const ParamField kWriteFields[] = {
    {IDC_A_TXAMP, 3, "Type A TxAmp 29 Error!\n"},
    {IDC_B_TXAMP, 11, "Type B TxAmp 29 Error!\n"},
    {IDC_A_TXCON, 4, "Type A TxCon 2A Error!\n"},
    {IDC_B_TXCON, 12, "Type B TxCon 2A Error!\n"},
    {IDC_A_TXI, 5, "Type A TxI 2B Error!\n"},
    {IDC_B_TXI, 13, "Type B TxI 2B Error!\n"},
    {IDC_A_RXTHRESHOLD, 6, "Type A RxThreshold Error!\n"},
    {IDC_B_RXTHRESHOLD, 14, "Type B RxThreshold Error!\n"},
    {IDC_A_RXANA, 7, "Type A RxAna Error!\n"},
    {IDC_B_RXANA, 15, "Type B RxAna Error!\n"},
};

} // namespace

std::string ChipLine(unsigned char version, const char* profilePath)
{
    char value[kChipValueCapacity] = {};
    const std::string key = BytesToHex(&version, 1);
    const unsigned length = ProfileReadString("RFChip", key.c_str(), "", value, sizeof value, profilePath);
    if (length == 0 || value[0] == '\0')
        return FormatText("RegVer %02X Unknow Chip", version);
    const std::string text(value, length);
    // Drops the first three characters: "ab=XYZ" gives "XYZ". The size test keeps substr from
    // throwing on a value shorter than the prefix, which gives an empty name instead.
    const std::string name = text.size() > kChipValuePrefix ? text.substr(kChipValuePrefix) : std::string();
    return FormatText("RegVer %02X %s", version, name.c_str());
}

ReaderResult ReadRfParams(CKovalenView& view)
{
    // Has no initial value, so reply[0] may be read only after a success with a length above 0.
    unsigned char reply[kReplyCapacity];
    DWORD length = 0;
    const ReaderResult result =
        ReadParamBlock(view, kReadFields, std::size(kReadFields), kReadCommand, sizeof kReadCommand, reply, &length);
    // An empty reply carries no version: the chip line keeps its text.
    if (result == kReaderOk && length > 0)
        view.SetItemText(IDC_CHIP, ChipLine(reply[0], kConfigPath));
    return result;
}

ReaderResult WriteRfParams(CKovalenView& view, std::optional<unsigned>* statusWord)
{
    // The 16 data bytes after the header start as 00.
    unsigned char command[kHeaderLength + kBlockLength] = {0xFF, 0x00, 0x05, 0x11, 0x10};
    return WriteParamBlock(view, kWriteFields, std::size(kWriteFields), command, sizeof command, kHeaderLength,
                           statusWord);
}
