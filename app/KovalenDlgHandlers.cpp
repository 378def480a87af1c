// The message map of the main dialog: each control bound to its handler,
// each handler forwarding to the subsystem that owns the command.
#include "app/KovalenDlg.h"

#include "app/Controls.h"
#include "app/DlgReports.h"

#include "reader/ControlIds.h"
#include "reader/DeviceInfo.h"
#include "reader/ReaderSession.h"
#include "reader/RfParams.h"
#include "reader/SystemParams.h"
#include "reader/TestOutput.h"
#include "script/ScriptSelect.h"
#include "session/MrzHistory.h"
#include "session/ReadSession.h"
#include "session/ReadVerification.h"

#include <QAbstractButton>

namespace {

// usesCard: the handler exchanges with the card or closes the connection,
// so it runs between two read cycles (RunCardCommand).
struct ButtonBinding {
    int id;
    void (CKovalenDlg::*handler)();
    bool usesCard;
};

struct ComboBinding {
    int id;
    // Runs before the list opens, so entries it adds are already in the list the operator sees.
    void (CKovalenDlg::*dropDown)();
    void (CKovalenDlg::*selChange)();
    // Covers the drop-down only; selChange has no such flag and is called directly, without
    // waiting for the card.
    bool dropDownUsesCard;
};

} // namespace

// Needs m_controls filled, since each widget is looked up by ID. Slots run in the order they were
// connected, so what is connected to a button later, such as the ATR decode on the device
// information button, runs after the handler bound here.
void CKovalenDlg::BindHandlers()
{
    // The table may be local because each connection copies the values it needs.
    const ButtonBinding buttons[] = {
        {IDC_DEVICE_INFO, &CKovalenDlg::OnBnClickedDeviceInfo, true},
        {IDC_CLEAR, &CKovalenDlg::OnBnClickedClear, false},
        {IDC_CARD_INFO, &CKovalenDlg::OnBnClickedCardInfo, false},
        {IDC_READ, &CKovalenDlg::OnBnClickedRead, false},
        {IDC_PARAM_READ, &CKovalenDlg::OnBnClickedParamRead, true},
        {IDC_PARAM_WRITE, &CKovalenDlg::OnBnClickedParamWrite, true},
        {IDC_RF_READ, &CKovalenDlg::OnBnClickedRfRead, true},
        {IDC_RF_WRITE, &CKovalenDlg::OnBnClickedRfWrite, true},
        {IDC_EXECUTE, &CKovalenDlg::OnBnClickedExecute, true},
        {IDC_TEST, &CKovalenDlg::OnBnClickedTest, false},
    };
    // Captures by value, because the returned slot outlives both this call's parameters and the
    // table. With usesCard set, the click returns only after the card gate was obtained and the
    // handler has run; otherwise the handler starts at once, even during a read cycle.
    auto bind = [this](void (CKovalenDlg::*handler)(), bool usesCard) {
        return [this, handler, usesCard] {
            if (usesCard)
                RunCardCommand(handler);
            else
                (this->*handler)();
        };
    };
    // Control yields null for an unknown ID or a widget of another type, and connect then only
    // warns and binds nothing. A new entry therefore needs a button with that ID in the template.
    for (const ButtonBinding& binding : buttons)
        connect(Control<QAbstractButton>(binding.id), &QAbstractButton::clicked, this,
                bind(binding.handler, binding.usesCard));

    const ComboBinding combos[] = {
        {IDC_READER_LIST, &CKovalenDlg::EnumerateReaders, &CKovalenDlg::OnCbnSelchangeReader, true},
        {IDC_MRZ, &CKovalenDlg::OnCbnDropdownMrz, &CKovalenDlg::OnCbnSelchangeMrz, false},
        {IDC_SCRIPT, &CKovalenDlg::OnCbnDropdownScript, &CKovalenDlg::OnCbnSelchangeScript, false},
    };
    for (const ComboBinding& binding : combos) {
        auto* combo = Control<CDropDownCombo>(binding.id);
        connect(combo, &CDropDownCombo::dropDown, this, bind(binding.dropDown, binding.dropDownUsesCard));
        // The activated signal comes from an operator's choice, also when the same entry is chosen
        // again, but not from setting the index in code. Filling a combo or selecting in it from
        // the logic thus does not run the handler.
        connect(combo, &QComboBox::activated, this, [this, handler = binding.selChange] { (this->*handler)(); });
    }

    // The cast succeeds only for statics whose template style has kStyleNotify, as the others are
    // created as plain QLabel.
    connect(Control<CNotifyLabel>(IDC_HELP_SPEED), &CNotifyLabel::clicked, this,
            &CKovalenDlg::OnStnClickedSpeedHelp);
    // One handler serves these labels; id is captured by value so that each connection keeps its
    // own label.
    for (int id : {IDC_HELP_TXAMP, IDC_HELP_TXCON, IDC_HELP_TXI, IDC_HELP_RXTHRESHOLD, IDC_HELP_RXANA})
        connect(Control<CNotifyLabel>(id), &CNotifyLabel::clicked, this, [this, id] { OnStnClickedRfHelp(id); });
}

void CKovalenDlg::OnBnClickedDeviceInfo() { RunDeviceInfo(*this); }
// The leading :: selects the free function; inside the class the bare name would find this member,
// which takes no argument. The same holds for the other forwards written this way.
void CKovalenDlg::EnumerateReaders() { ::EnumerateReaders(*this); }
void CKovalenDlg::OnCbnSelchangeReader() { SelectReader(*this); }
void CKovalenDlg::OnBnClickedClear() { ClearLog(); }
void CKovalenDlg::OnBnClickedParamRead() { ReadSystemParams(*this); }
void CKovalenDlg::OnBnClickedParamWrite() { WriteSystemParams(*this); }
void CKovalenDlg::OnStnClickedSpeedHelp() { LogSpeedLimitHelp(*this); }
void CKovalenDlg::OnBnClickedRfRead() { ReadRfParams(*this); }
void CKovalenDlg::OnBnClickedRfWrite() { WriteRfParams(*this); }
void CKovalenDlg::OnStnClickedRfHelp(int labelId) { LogRfHelp(*this, labelId); }
void CKovalenDlg::OnCbnDropdownScript() { ::OnCbnDropdownScript(*this); }
void CKovalenDlg::OnCbnSelchangeScript() { ::OnCbnSelchangeScript(*this); }
void CKovalenDlg::OnBnClickedExecute() { ::OnBnClickedExecute(*this); }
void CKovalenDlg::OnCbnDropdownMrz() { ::OnCbnDropdownMrz(*this); }
void CKovalenDlg::OnCbnSelchangeMrz() { ::OnCbnSelchangeMrz(*this); }
// The read as the dialog asks for it: check box 1032, and from config.ini,
// read at each click, the timing lines and document verification. Access
// and read size stay config.ini's, read at each cycle.
void CKovalenDlg::OnBnClickedRead()
{
    // A snapshot taken at the click and handed over by move: changing the check box afterwards
    // does not alter this request.
    ReadRequest request;
    request.continuous = IsItemChecked(IDC_CONTINUOUS);
    request.timingLines = ReadDisplayOptions().timing;
    request.verify = VerifySettingsFromProfile();
    ::OnBnClickedRead(*this, std::move(request));
}
void CKovalenDlg::OnBnClickedTest() { LogTestOutput(*this); }
