// The message map of the main dialog: each control bound to its handler,
// each handler forwarding to the subsystem that owns the command.
#include "KovalenDlg.h"

#include "Controls.h"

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

struct ButtonBinding {
    int id;
    void (CKovalenDlg::*handler)();
};

struct ComboBinding {
    int id;
    void (CKovalenDlg::*dropDown)();
    void (CKovalenDlg::*selChange)();
};

} // namespace

void CKovalenDlg::BindHandlers()
{
    const ButtonBinding buttons[] = {
        {IDC_DEVICE_INFO, &CKovalenDlg::OnBnClickedDeviceInfo},
        {IDC_CLEAR, &CKovalenDlg::OnBnClickedClear},
        {IDC_CARD_INFO, &CKovalenDlg::OnBnClickedCardInfo},
        {IDC_READ, &CKovalenDlg::OnBnClickedRead},
        {IDC_PARAM_READ, &CKovalenDlg::OnBnClickedParamRead},
        {IDC_PARAM_WRITE, &CKovalenDlg::OnBnClickedParamWrite},
        {IDC_RF_READ, &CKovalenDlg::OnBnClickedRfRead},
        {IDC_RF_WRITE, &CKovalenDlg::OnBnClickedRfWrite},
        {IDC_EXECUTE, &CKovalenDlg::OnBnClickedExecute},
        {IDC_TEST, &CKovalenDlg::OnBnClickedTest},
    };
    for (const ButtonBinding& binding : buttons)
        connect(Control<QAbstractButton>(binding.id), &QAbstractButton::clicked, this,
                [this, handler = binding.handler] { (this->*handler)(); });

    const ComboBinding combos[] = {
        {IDC_READER_LIST, &CKovalenDlg::EnumerateReaders, &CKovalenDlg::OnCbnSelchangeReader},
        {IDC_MRZ, &CKovalenDlg::OnCbnDropdownMrz, &CKovalenDlg::OnCbnSelchangeMrz},
        {IDC_SCRIPT, &CKovalenDlg::OnCbnDropdownScript, &CKovalenDlg::OnCbnSelchangeScript},
    };
    for (const ComboBinding& binding : combos) {
        auto* combo = Control<CDropDownCombo>(binding.id);
        connect(combo, &CDropDownCombo::dropDown, this, [this, handler = binding.dropDown] { (this->*handler)(); });
        connect(combo, &QComboBox::activated, this, [this, handler = binding.selChange] { (this->*handler)(); });
    }

    connect(Control<CNotifyLabel>(IDC_HELP_SPEED), &CNotifyLabel::clicked, this,
            &CKovalenDlg::OnStnClickedSpeedHelp);
    for (int id : {IDC_HELP_TXAMP, IDC_HELP_TXCON, IDC_HELP_TXI, IDC_HELP_RXTHRESHOLD, IDC_HELP_RXANA})
        connect(Control<CNotifyLabel>(id), &CNotifyLabel::clicked, this, [this, id] { OnStnClickedRfHelp(id); });
}

void CKovalenDlg::OnBnClickedDeviceInfo() { RunDeviceInfo(*this); }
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
void CKovalenDlg::OnBnClickedRead()
{
    LoadVerifySettingsFromProfile(*this);
    ::OnBnClickedRead(*this);
}
void CKovalenDlg::OnBnClickedTest() { LogTestOutput(*this); }
