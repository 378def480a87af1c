// The reader commands of kovalen-cli: the dialog's reader list, device
// information and configuration handlers run against the headless view.
#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/JsonReport.h"

#include "reader/Atr.h"
#include "reader/AtrDecode.h"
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

// The ATR of the connection the device information left open, decoded;
// empty when there is none.
std::string DecodedAtrOfConnection(CCliView& view)
{
    const SCARDHANDLE card = view.Shared().m_hCard;
    unsigned char atr[kAtrCapacity] = {};
    DWORD length = kAtrCapacity;
    if (card == 0 || ReadCardAtr(card, atr, &length) != SCARD_S_SUCCESS)
        return {};
    std::string text = DecodeAtr(atr, length);
    std::string lf;
    for (char c : text) {
        if (c != '\r')
            lf += c;
    }
    return lf;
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

bool CliSelectReader(CMemoryView& view, const std::string& readerName)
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

int CmdInfo(CCliView& view, const CliOptions& options)
{
    view.CaptureLog(options.json);
    const ReaderResult result = RunDeviceInfo(view);
    const std::string decoded = options.atr && result == kReaderOk ? DecodedAtrOfConnection(view) : std::string();
    if (options.json) {
        nlohmann::json object = CommandJson(view, "info", result);
        AddInfoJson(&object, view, decoded);
        PrintJson(object);
    } else {
        view.PrintControls({{IDC_READER_DESC, "description"}});
        std::fputs(decoded.c_str(), stdout);
    }
    return Finish(view, result);
}

int CmdParamsRead(CCliView& view, const CliOptions& options)
{
    view.CaptureLog(options.json);
    const ReaderResult result = ReadSystemParams(view);
    if (options.json) {
        nlohmann::json object = CommandJson(view, "params read", result);
        AddParamsJson(&object, view);
        PrintJson(object);
    } else if (result == kReaderOk) {
        view.PrintControls(kParamLabels);
    }
    return Finish(view, result);
}

int CmdParamsWrite(CCliView& view, const std::vector<std::string>& fields)
{
    TypeFields(view, kParamLabels, fields);
    return Finish(view, WriteSystemParams(view));
}

int CmdRfRead(CCliView& view, const CliOptions& options)
{
    view.CaptureLog(options.json);
    const ReaderResult result = ReadRfParams(view);
    if (options.json) {
        nlohmann::json object = CommandJson(view, "rf read", result);
        AddRfJson(&object, view);
        PrintJson(object);
    } else if (result == kReaderOk) {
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
