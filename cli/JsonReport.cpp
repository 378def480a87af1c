/*
 * Builds the members of the --json objects from what a command left behind. CommandJson makes the
 * object that each command shares, and the Add functions then write their members into the object
 * the caller hands them. They read the view's log, controls and pictures after the command has
 * run, so they must be called once it has finished. Log and control text goes through JsonText or
 * JsonLines, which keep bytes that are not UTF-8 from breaking the output. A value that was not
 * obtained becomes null or its member is left out, depending on the member.
 */
#include "cli/JsonReport.h"

#include "cli/CliView.h"

#include "crypto/Hex.h"
#include "platform/FormatText.h"
#include "reader/ControlIds.h"
#include "reader/DeviceInfo.h"
#include "reader/DocumentFields.h"
#include "session/CardName.h"
#include "session/ReadReport.h"
#include "session/ReadSession.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

using nlohmann::json;

namespace {

// Splits at LF and keeps the raw bytes, so that AfterPrefix can compare them before any JSON
// conversion. Empty lines inside the text are kept, but a final LF adds none: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The rest of the first log line that starts with prefix, or null.
json AfterPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines) {
        // rfind with position 0 tests the start of the line only, so the prefix further along in a
        // line does not count.
        if (line.rfind(prefix, 0) == 0)
            return JsonText(line.substr(prefix.size()));
    }
    return nullptr;
}

// The labels become the member names. A control that has no text in the view is left out of the
// object instead of being null, so the result may be an empty object.
json Controls(CCliView& view, const std::vector<std::pair<int, std::string>>& labels)
{
    json values = json::object();
    for (const auto& [id, label] : labels) {
        if (view.HasItemText(id))
            values[label] = JsonText(view.ItemText(id));
    }
    return values;
}

// The document's fields, label and value as the data gave them (a line
// break inside a value stays inside it).
json DocumentFieldsJson(CCliView& view)
{
    // Starting from an explicit array makes a document without fields print as [] and not as null.
    json fields = json::array();
    for (const DocumentField& field : CurrentDocument(view))
        fields.push_back({{"label", JsonText(field.label)}, {"value", JsonText(field.value)}});
    return fields;
}

double Rounded(double ms)
{
    return static_cast<double>(static_cast<long long>(ms * 1000 + 0.5)) / 1000;
}

json StepJson(const StepTiming& step)
{
    // The raw result stays in "status", while "ok" accepts two success values: a plain 0 and the
    // card status word 0x9000.
    return {{"name", ReadStepTimingName(step.step)}, {"step", ReadStepErrorName(step.step)},
            {"status", step.result}, {"ok", step.result == 0 || step.result == 0x9000},
            {"length", step.bytes}, {"apdus", step.apdus}, {"ms", Rounded(step.ms)}};
}

json CyclesJson(const std::vector<CycleTiming>& cycles)
{
    json list = json::array();
    int number = 0;
    for (const CycleTiming& cycle : cycles) {
        json steps = json::array();
        for (const StepTiming& step : cycle.steps)
            steps.push_back(StepJson(step));
        // The number is the position in the list, counted from 1; it does not come from the cycle
        // itself.
        json entry = {{"number", ++number}, {"failed", cycle.failed}, {"bytes", cycle.bytes},
                      {"apdus", cycle.apdus}, {"ms", Rounded(cycle.ms)}, {"steps", steps}};
        // failedStep carries a meaning only in a failed cycle, so a good cycle gets null and not
        // the name of some step.
        entry["failedStep"] = cycle.failed ? json(ReadStepErrorName(cycle.failedStep)) : json(nullptr);
        list.push_back(entry);
    }
    return list;
}

json SummaryJson(const RunSummary& run)
{
    json errorsByStep = json::object();
    // The steps that are always counted get a zero first, so their members exist even in a run
    // without errors. The real counts must follow this loop, because they overwrite the zeros.
    for (int step = 0; step < static_cast<int>(ReadStep::Count); ++step) {
        if (ReadStepAlwaysCounted(static_cast<ReadStep>(step)))
            errorsByStep[ReadStepErrorName(static_cast<ReadStep>(step))] = 0;
    }
    for (const auto& [step, count] : run.errorsByStep)
        errorsByStep[ReadStepErrorName(step)] = count;
    json summary = {{"cycles", run.cycles}, {"errors", run.errors}, {"errorsByStep", errorsByStep}};
    // Without timings the four members are left out, so a reader of the object cannot take a zero
    // for a measured time.
    if (run.timed) {
        summary["minMs"] = Rounded(run.minMs);
        summary["medianMs"] = Rounded(run.medianMs);
        summary["p95Ms"] = Rounded(run.p95Ms);
        summary["maxMs"] = Rounded(run.maxMs);
    }
    return summary;
}

const char* ProtocolName(AccessProtocol protocol)
{
    switch (protocol) {
    case AccessProtocol::Pace: return "PACE";
    case AccessProtocol::Bac: return "BAC";
    default: return "none";
    }
}

// Null means that the bytes were never obtained, which keeps that case apart from a value that is
// present but empty.
json HexOrNull(const std::optional<std::vector<unsigned char>>& bytes)
{
    return bytes ? json(BytesToHex(bytes->data(), static_cast<unsigned>(bytes->size()))) : json(nullptr);
}

json TextOrNull(const std::string& text)
{
    return text.empty() ? json(nullptr) : JsonText(text);
}

// The access step of the last passport cycle, or null.
json AccessJson(const std::optional<DocumentAccessReport>& report)
{
    if (!report)
        return nullptr;
    const DocumentAccessReport& access = *report;
    // Null marks a question that was not asked: "cardAccess" is null when the file was not probed,
    // and false only when it was. In the same way "paceFailure" is null when PACE was not tried,
    // whatever the report holds there.
    return {{"text", AccessText(access)},
            {"protocol", ProtocolName(access.protocol)},
            {"password", access.can ? "CAN" : "MRZ"},
            {"cardAccess", access.probed ? json(access.cardAccess) : json(nullptr)},
            {"paceProtocol", TextOrNull(access.paceProtocol)},
            {"curve", TextOrNull(access.curve)},
            {"paceFailure", access.paceTried ? TextOrNull(access.paceFailure) : json(nullptr)}};
}

// Types A and B share one name because both are travel documents; any other value than these three
// reads "unsupported".
const char* FlowName(unsigned cardName)
{
    if (cardName == CARD_NAME_TYPE_A || cardName == CARD_NAME_TYPE_B)
        return "travel document";
    if (cardName == CARD_NAME_ID_CARD)
        return "identity card";
    return "unsupported";
}

} // namespace

json CommandJson(CCliView& view, const std::string& command, int status)
{
    return {{"command", command},
            {"reader", JsonText(view.Shared().ReaderSnapshot().second)},
            {"status", status},
            {"log", JsonLines(view.CapturedLog())}};
}

void AddInfoJson(json* object, CCliView& view, const DeviceInfoValues& values, const std::string& atrDecode)
{
    (*object)["atr"] = HexOrNull(values.atr);
    (*object)["info"] = HexOrNull(values.info);
    (*object)["ats"] = HexOrNull(values.ats);
    (*object)["cardType"] = values.cardType ? JsonText(*values.cardType) : json(nullptr);
    (*object)["description"] = view.HasItemText(IDC_READER_DESC) ? JsonText(view.ItemText(IDC_READER_DESC)) : json(nullptr);
    // Unlike the members above, this one is left out and not null when there is nothing to show.
    if (!atrDecode.empty())
        (*object)["atrDecode"] = JsonLines(atrDecode);
}

// The reply is recovered from the log: the first line that starts with "SUCCESS " gives its
// remainder, so "SUCCESS 01 02" yields "01 02", and null when no line does. Changing that word or
// its blank in the log text would turn the reply into null here.
void AddParamsJson(json* object, CCliView& view)
{
    (*object)["reply"] = AfterPrefix(Lines(view.CapturedLog()), "SUCCESS ");
    (*object)["params"] = Controls(view, {{IDC_SAM, "SAM"}, {IDC_POLL, "POLL"}, {IDC_TYPES, "TYPES"}, {IDC_SPEED, "SPEED"}});
}

// Finds the reply in the log as AddParamsJson does. The register labels carry their type because
// both rows use the same register names, and equal names would collide as members of one object.
void AddRfJson(json* object, CCliView& view)
{
    (*object)["reply"] = AfterPrefix(Lines(view.CapturedLog()), "SUCCESS ");
    (*object)["chip"] = view.HasItemText(IDC_CHIP) ? JsonText(view.ItemText(IDC_CHIP)) : json(nullptr);
    (*object)["registers"] = Controls(view, {
        {IDC_A_TXAMP, "Type A TxAmp"}, {IDC_A_TXCON, "Type A TxCon"}, {IDC_A_TXI, "Type A TxI"},
        {IDC_A_RXTHRESHOLD, "Type A RxThreshold"}, {IDC_A_RXANA, "Type A RxAna"},
        {IDC_B_TXAMP, "Type B TxAmp"}, {IDC_B_TXCON, "Type B TxCon"}, {IDC_B_TXI, "Type B TxI"},
        {IDC_B_RXTHRESHOLD, "Type B RxThreshold"}, {IDC_B_RXANA, "Type B RxAna"}});
}

// The card members are set to null first and filled in only as far as the run got, so they exist
// even when no card was reached.
void AddReadJson(json* object, CCliView& view, const ReadResult& result)
{
    (*object)["atr"] = nullptr;
    (*object)["cardName"] = nullptr;
    (*object)["cardType"] = nullptr;
    if (result.card) {
        (*object)["atr"] = BytesToHex(result.card->atr.data(), static_cast<unsigned>(result.card->atr.size()));
        // A card can be known by its ATR and still have no name; both name members then stay null.
        // The name prints as at least four hex digits, so 0x12 would read "0012".
        if (const std::optional<unsigned> name = result.card->cardName) {
            (*object)["cardName"] = FormatText("%04X", *name);
            (*object)["cardType"] = FlowName(*name);
        }
    }
    (*object)["cycles"] = CyclesJson(result.cycles);
    (*object)["summary"] = SummaryJson(result.summary);
    (*object)["access"] = AccessJson(result.access);
    // The document is given twice, as the whole text of the control and as separate label and
    // value pairs.
    if (view.HasItemText(IDC_DOCUMENT)) {
        const std::string text = view.ItemText(IDC_DOCUMENT);
        (*object)["document"] = {{"text", JsonText(text)}, {"fields", DocumentFieldsJson(view)}};
    } else {
        (*object)["document"] = nullptr;
    }
    json images = json::array();
    for (const std::string& path : view.Pictures())
        images.push_back(JsonText(path));
    (*object)["images"] = images;
}

void AddScriptJson(json* object, const std::string& file, int result, const std::string& posted)
{
    (*object)["file"] = JsonText(file);
    (*object)["result"] = result;
    (*object)["lines"] = JsonLines(posted);
}

// Without a report only the empty "hashes" array is written. With one, checks that the document
// did not offer or the caller did not ask for are left out, as are empty notes and biometrics.
void AddVerificationJson(nlohmann::json* object, const std::optional<VerifyReport>& report)
{
    json verification = json::object();
    json hashes = json::array();
    if (report) {
        for (const auto& [number, check] : report->hashes)
            hashes.push_back({{"dataGroup", number}, {"result", HashCheckText(check)}});
        verification["signature"] = SignatureCheckText(report->signature);
        verification["chain"] = ChainResultText(report->chain);
        if (report->chipAuth != CaResult::NotOffered)
            verification["chipAuthentication"] = CaResultText(report->chipAuth);
        if (report->terminalAuth != TaResult::NotAsked)
            verification["terminalAuthentication"] = TaResultText(report->terminalAuth);
        verification["activeAuthentication"] = AaResultText(report->activeAuth);
        verification["mrzKey"] = MrzCheckText(report->mrzKey);
        verification["verdict"] = VerdictText(VerdictOf(*report));
        if (!report->notes.empty())
            verification["notes"] = report->notes;
        json biometrics = json::array();
        // Only the data group number and its size are written, not the contents.
        for (const auto& [number, size] : report->biometrics)
            biometrics.push_back({{"dataGroup", number}, {"bytes", size}});
        if (!biometrics.empty())
            verification["biometrics"] = biometrics;
    }
    // Set outside the condition, so that "hashes" is an array in both cases.
    verification["hashes"] = hashes;
    (*object)["verification"] = verification;
}
