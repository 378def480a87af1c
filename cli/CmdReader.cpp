// The reader commands of kovalen-cli: the dialog's reader list, device
// information and configuration handlers run against the headless view.
#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/JsonReport.h"
#include "cli/ReaderChoice.h"

#include "crypto/Hex.h"
#include "reader/AtrList.h"

#include "reader/AtrDecode.h"
#include "reader/ControlIds.h"
#include "reader/DeviceInfo.h"
#include "reader/ReaderSession.h"
#include "reader/RfParams.h"
#include "reader/SystemParams.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Labels = std::vector<std::pair<int, std::string>>;

// The edits of the system parameters, in the order of the command line.
const Labels kParamLabels = {
    {IDC_SAM, "SAM"}, {IDC_POLL, "POLL"}, {IDC_TYPES, "TYPES"}, {IDC_SPEED, "SPEED"},
};

// The RF chip line, printed before the RF edits.
const Labels kChipLabel = {{IDC_CHIP, "chip"}};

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

// The error of a reader command that did not succeed: no connection (the
// code of the log's error line named), or the reader's refusal.
CliError ReaderError(CCliView& view, ReaderResult result)
{
    CliError error;
    error.status = static_cast<int>(result);
    const long code = view.LastPcscError();
    if (code != 0)
        error.pcscCode = code;
    const std::string reader = view.Shared().ReaderSnapshot().second;
    if (result == kReaderNoConnection) {
        error.kind = "connection";
        error.message = code != 0 && IsContextLost(code) ? "the PC/SC service is not reachable"
                                                         : "no connection to a card on \"" + reader + "\"";
    } else {
        error.kind = "reader";
        error.message = code != 0 ? "the exchange with \"" + reader + "\" failed"
                                  : "the reader refused the command or a field was not accepted (see the log line)";
    }
    return error;
}

// Reports a failure on standard error (and in the JSON object, when there
// is one) and releases the session. known: the failure when the caller
// knows it better than the result alone tells it.
int Finish(CCliView& view, ReaderResult result, const std::string& command, nlohmann::json* object = nullptr,
           const CliError* known = nullptr)
{
    if (result != kReaderOk) {
        const CliError error = known ? *known : ReaderError(view, result);
        PrintCliError(command, error);
        if (object)
            (*object)["error"] = ErrorJson(error);
    }
    if (object)
        PrintJson(*object);
    ReleaseReaderSession(view);
    return static_cast<int>(result);
}

// The names the ATR list of the system (pcsc-tools) gives the card whose
// ATR the device information read; empty without the list, an ATR or a match.
std::vector<std::string> CardNamesOf(const DeviceInfoValues& values)
{
    if (!values.atr)
        return {};
    return NamesForAtr(kSmartcardListPath, BytesToHex(values.atr->data(), static_cast<unsigned>(values.atr->size())));
}

// The ATR the device information read, decoded with LF line ends; empty
// when it read none.
std::string DecodedAtrOf(const DeviceInfoValues& values)
{
    if (!values.atr)
        return {};
    std::string text = DecodeAtr(values.atr->data(), values.atr->size());
    std::string lf;
    for (char c : text) {
        if (c != '\r')
            lf += c;
    }
    return lf;
}

} // namespace

int CmdReaders(const CliOptions& options)
{
    std::vector<ReaderEntry> readers;
    const LONG rc = ListReadersWithCards(&readers);
    if (rc != SCARD_S_SUCCESS && rc != SCARD_E_NO_READERS_AVAILABLE)
        return ReportCliError("readers", "", options.json, ServiceError(rc));
    if (options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < readers.size(); ++i)
            list.push_back({{"index", i}, {"name", JsonText(readers[i].name)}, {"cardPresent", readers[i].cardPresent}});
        nlohmann::json object = {{"command", "readers"}, {"reader", nullptr}, {"status", readers.empty() ? 2 : 0},
                                 {"log", nlohmann::json::array()}, {"readers", list}};
        if (readers.empty()) {
            CliError none;
            none.kind = "reader";
            none.message = "no reader available (is the reader plugged in?)";
            none.pcscCode = rc;
            PrintCliError("readers", none);
            object["error"] = ErrorJson(none);
        }
        PrintJson(object);
        return readers.empty() ? kExitUsage : 0;
    }
    // Index, card, name: the name last, so it may hold any character but a line end.
    for (std::size_t i = 0; i < readers.size(); ++i)
        std::printf("%zu\t%s\t%s\n", i, readers[i].cardPresent ? "card" : "no card", readers[i].name.c_str());
    if (readers.empty()) {
        std::fprintf(stderr, "kovalen-cli readers: no reader available (is the reader plugged in?)\n");
        return kExitUsage;
    }
    return 0;
}

bool CliSelectReader(CMemoryView& view, const std::string& readerName)
{
    std::string chosen;
    CliError error;
    return CliChooseReader(view, readerName, &chosen, &error);
}

int CmdInfo(CCliView& view, const CliOptions& options)
{
    view.CaptureLog(options.json);
    DeviceInfoValues values;
    const ReaderResult result = RunDeviceInfo(view, &values);
    const std::string decoded = options.atr && result == kReaderOk ? DecodedAtrOf(values) : std::string();
    if (options.json) {
        nlohmann::json object = CommandJson(view, "info", result);
        AddInfoJson(&object, view, values, decoded);
        if (options.atr) {
            object["cardNames"] = nlohmann::json::array();
            for (const std::string& name : CardNamesOf(values))
                object["cardNames"].push_back(JsonText(name));
        }
        return Finish(view, result, "info", &object);
    }
    view.PrintControls({{IDC_READER_DESC, "description"}});
    std::fputs(decoded.c_str(), stdout);
    if (options.atr) {
        for (const std::string& name : CardNamesOf(values))
            std::printf("card: %s\n", name.c_str());
    }
    return Finish(view, result, "info");
}

// A parameter read's ending: in JSON the common members and the edits
// (addJson); otherwise, after a read that succeeded, each group of edits
// under its labels.
int FinishRead(CCliView& view, ReaderResult result, const std::string& command, const CliOptions& options,
               void (*addJson)(nlohmann::json*, CCliView&), const std::vector<Labels>& printed)
{
    if (options.json) {
        nlohmann::json object = CommandJson(view, command, result);
        addJson(&object, view);
        return Finish(view, result, command, &object);
    }
    if (result == kReaderOk) {
        for (const Labels& labels : printed)
            view.PrintControls(labels);
    }
    return Finish(view, result, command);
}

int CmdParamsRead(CCliView& view, const CliOptions& options)
{
    view.CaptureLog(options.json);
    const ReaderResult result = ReadSystemParams(view);
    return FinishRead(view, result, "params read", options, AddParamsJson, {kParamLabels});
}

// A parameter write: the fields typed into the edits (labels), then write.
// Its JSON is the common members alone: the log tells the reply. A reply
// whose status word is not 90 00 is the reader's refusal: exit 1 with the
// status word named, the log line as the dialog shows it.
int RunWrite(CCliView& view, const std::vector<std::string>& fields, const CliOptions& options, const Labels& labels,
             ReaderResult (*write)(CKovalenView&, std::optional<unsigned>*), const std::string& command)
{
    view.CaptureLog(options.json);
    TypeFields(view, labels, fields);
    std::optional<unsigned> statusWord;
    const ReaderResult result = write(view, &statusWord);
    std::optional<CliError> refusal;
    if (result == kReaderFailed && statusWord && *statusWord != 0x9000) {
        refusal.emplace();
        refusal->status = kExitFailure;
        refusal->kind = "reader";
        refusal->message = "the reader refused the write";
        refusal->sw = *statusWord;
    }
    const CliError* known = refusal ? &*refusal : nullptr;
    if (!options.json)
        return Finish(view, result, command, nullptr, known);
    nlohmann::json object = CommandJson(view, command, result);
    return Finish(view, result, command, &object, known);
}

int CmdParamsWrite(CCliView& view, const std::vector<std::string>& fields, const CliOptions& options)
{
    return RunWrite(view, fields, options, kParamLabels, WriteSystemParams, "params write");
}

int CmdRfRead(CCliView& view, const CliOptions& options)
{
    view.CaptureLog(options.json);
    const ReaderResult result = ReadRfParams(view);
    return FinishRead(view, result, "rf read", options, AddRfJson, {kChipLabel, kRfLabels});
}

int CmdRfWrite(CCliView& view, const std::vector<std::string>& fields, const CliOptions& options)
{
    return RunWrite(view, fields, options, kRfLabels, WriteRfParams, "rf write");
}
