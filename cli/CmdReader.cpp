// The reader commands of kovalen-cli: the dialog's reader list, device
// information and configuration handlers run against the headless view.
#include "CliView.h"
#include "Commands.h"

#include "reader/ControlIds.h"
#include "reader/DeviceInfo.h"
#include "reader/ReaderSession.h"
#include "reader/RfParams.h"
#include "reader/SystemParams.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Labels = std::vector<std::pair<int, std::string>>;

// The edits of the system parameters, in the order of the command line.
const Labels kParamLabels = {
    {IDC_SAM, "SAM"}, {IDC_POLL, "POLL"}, {IDC_TYPES, "TYPES"}, {IDC_SPEED, "SPEED"},
};

// The RF edits in the order of the dialog's columns, Type A then Type B.
const Labels kRfLabels = {
    {IDC_A_TXAMP, "Type A TxAmp"}, {IDC_A_TXCON, "Type A TxCon"}, {IDC_A_TXI, "Type A TxI"},
    {IDC_A_RXTHRESHOLD, "Type A RxThreshold"}, {IDC_A_RXANA, "Type A RxAna"},
    {IDC_B_TXAMP, "Type B TxAmp"}, {IDC_B_TXCON, "Type B TxCon"}, {IDC_B_TXI, "Type B TxI"},
    {IDC_B_RXTHRESHOLD, "Type B RxThreshold"}, {IDC_B_RXANA, "Type B RxAna"},
};

// Types the fields into the edits, as the operator would.
void TypeFields(CCliView& view, const Labels& edits, const std::vector<std::string>& fields)
{
    for (std::size_t i = 0; i < edits.size() && i < fields.size(); ++i)
        view.SetItemText(edits[i].first, fields[i]);
}

int Finish(CCliView& view, ReaderResult result)
{
    ReleaseReaderSession(view);
    return static_cast<int>(result);
}

} // namespace

int CmdReaders(CCliView& view)
{
    EnumerateReaders(view);
    const std::vector<std::string> names = view.ComboItems(IDC_READER_LIST);
    for (const std::string& name : names)
        std::printf("%s\n", name.c_str());
    ReleaseReaderSession(view);
    return names.empty() ? 2 : 0;
}

bool CliSelectReader(CCliView& view, const std::string& readerName)
{
    EnumerateReaders(view);
    KovalenShared& shared = view.Shared();
    if (readerName.empty())
        return !shared.ReaderSnapshot().second.empty();
    const std::vector<std::string> names = view.ComboItems(IDC_READER_LIST);
    if (std::find(names.begin(), names.end(), readerName) == names.end())
        return false;
    std::lock_guard<std::mutex> guard(shared.m_lock);
    shared.m_strReader = readerName;
    return true;
}

int CmdInfo(CCliView& view)
{
    const ReaderResult result = RunDeviceInfo(view);
    view.PrintControls({{IDC_READER_DESC, "description"}});
    return Finish(view, result);
}

int CmdParamsRead(CCliView& view)
{
    const ReaderResult result = ReadSystemParams(view);
    if (result == kReaderOk)
        view.PrintControls(kParamLabels);
    return Finish(view, result);
}

int CmdParamsWrite(CCliView& view, const std::vector<std::string>& fields)
{
    TypeFields(view, kParamLabels, fields);
    return Finish(view, WriteSystemParams(view));
}

int CmdRfRead(CCliView& view)
{
    const ReaderResult result = ReadRfParams(view);
    if (result == kReaderOk) {
        view.PrintControls({{IDC_CHIP, "chip"}});
        view.PrintControls(kRfLabels);
    }
    return Finish(view, result);
}

int CmdRfWrite(CCliView& view, const std::vector<std::string>& fields)
{
    TypeFields(view, kRfLabels, fields);
    return Finish(view, WriteRfParams(view));
}
