#include "cli/JsonReport.h"

#include "cli/CliView.h"

#include "crypto/Hex.h"
#include "platform/FormatText.h"
#include "reader/ControlIds.h"
#include "reader/DocumentFields.h"
#include "session/CardName.h"
#include "session/ReadReport.h"
#include "session/ReadSession.h"

#include <algorithm>
#include <cstdio>
#include <utility>

using nlohmann::json;

namespace {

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
        if (line.rfind(prefix, 0) == 0)
            return JsonText(line.substr(prefix.size()));
    }
    return nullptr;
}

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
        json entry = {{"number", ++number}, {"failed", cycle.failed}, {"bytes", cycle.bytes},
                      {"apdus", cycle.apdus}, {"ms", Rounded(cycle.ms)}, {"steps", steps}};
        entry["failedStep"] = cycle.failed ? json(ReadStepErrorName(cycle.failedStep)) : json(nullptr);
        list.push_back(entry);
    }
    return list;
}

json SummaryJson(const std::vector<CycleTiming>& cycles)
{
    std::vector<double> times;
    json errorsByStep = json::object();
    int errors = 0;
    for (int step = 0; step < static_cast<int>(ReadStep::Count); ++step) {
        if (ReadStepAlwaysCounted(static_cast<ReadStep>(step)))
            errorsByStep[ReadStepErrorName(static_cast<ReadStep>(step))] = 0;
    }
    for (const CycleTiming& cycle : cycles) {
        times.push_back(cycle.ms);
        if (cycle.failed) {
            ++errors;
            auto& count = errorsByStep[ReadStepErrorName(cycle.failedStep)];
            count = count.is_number() ? count.get<int>() + 1 : 1;
        }
    }
    std::sort(times.begin(), times.end());
    json summary = {{"cycles", cycles.size()}, {"errors", errors}, {"errorsByStep", errorsByStep}};
    if (!times.empty()) {
        const std::size_t n = times.size();
        const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
        std::size_t rank = (95 * n + 99) / 100;
        rank = std::clamp<std::size_t>(rank, 1, n);
        summary["minMs"] = Rounded(times.front());
        summary["medianMs"] = Rounded(median);
        summary["p95Ms"] = Rounded(times[rank - 1]);
        summary["maxMs"] = Rounded(times.back());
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

json TextOrNull(const std::string& text)
{
    return text.empty() ? json(nullptr) : JsonText(text);
}

// The access step of the last passport cycle, or null.
json AccessJson(CCliView& view)
{
    ReadRunState& state = ReadRunStateOf(view);
    std::lock_guard<std::mutex> guard(state.accessLock);
    if (!state.access)
        return nullptr;
    const DocumentAccessReport& access = *state.access;
    return {{"text", AccessText(access)},
            {"protocol", ProtocolName(access.protocol)},
            {"password", access.can ? "CAN" : "MRZ"},
            {"cardAccess", access.probed ? json(access.cardAccess) : json(nullptr)},
            {"paceProtocol", TextOrNull(access.paceProtocol)},
            {"curve", TextOrNull(access.curve)},
            {"paceFailure", access.paceTried ? TextOrNull(access.paceFailure) : json(nullptr)}};
}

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

void AddInfoJson(json* object, CCliView& view, const std::string& atrDecode)
{
    const std::vector<std::string> lines = Lines(view.CapturedLog());
    (*object)["atr"] = AfterPrefix(lines, "SCardGetAttrib:");
    (*object)["info"] = AfterPrefix(lines, "Infor: ");
    (*object)["ats"] = AfterPrefix(lines, "ATS: ");
    // The type line is the one between the information and the ATS lines.
    json type = nullptr;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        if (lines[i - 1].rfind("Infor: ", 0) == 0)
            type = JsonText(lines[i]);
    }
    (*object)["cardType"] = type;
    (*object)["description"] = view.HasItemText(IDC_READER_DESC) ? JsonText(view.ItemText(IDC_READER_DESC)) : json(nullptr);
    if (!atrDecode.empty())
        (*object)["atrDecode"] = JsonLines(atrDecode);
}

void AddParamsJson(json* object, CCliView& view)
{
    (*object)["reply"] = AfterPrefix(Lines(view.CapturedLog()), "SUCCESS ");
    (*object)["params"] = Controls(view, {{IDC_SAM, "SAM"}, {IDC_POLL, "POLL"}, {IDC_TYPES, "TYPES"}, {IDC_SPEED, "SPEED"}});
}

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

void AddReadJson(json* object, CCliView& view, const std::vector<CycleTiming>& cycles)
{
    const json atr = AfterPrefix(Lines(view.CapturedLog()), "Attrib: ");
    (*object)["atr"] = atr;
    (*object)["cardName"] = nullptr;
    (*object)["cardType"] = nullptr;
    if (atr.is_string()) {
        unsigned char bytes[kCardNameAtrSize] = {};
        int count = 0;
        if (HexToBytes(atr.get<std::string>(), bytes, sizeof bytes, &count) == 0) {
            const unsigned name = CardNameFromAtr(bytes);
            (*object)["cardName"] = FormatText("%04X", name);
            (*object)["cardType"] = FlowName(name);
        }
    }
    (*object)["cycles"] = CyclesJson(cycles);
    (*object)["summary"] = SummaryJson(cycles);
    (*object)["access"] = AccessJson(view);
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

void AddVerificationJson(nlohmann::json* object, const std::vector<std::string>& lines)
{
    static const std::pair<const char*, const char*> kMembers[] = {
        {"signature", "signature"},
        {"chain", "chain"},
        {"chip authentication", "chipAuthentication"},
        {"terminal authentication", "terminalAuthentication"},
        {"active authentication", "activeAuthentication"},
        {"mrz key", "mrzKey"},
        {"verdict", "verdict"},
    };
    nlohmann::json verification = nlohmann::json::object();
    nlohmann::json hashes = nlohmann::json::array();
    nlohmann::json notes = nlohmann::json::array();
    nlohmann::json biometrics = nlohmann::json::array();
    for (const std::string& line : lines) {
        // "EF.DG3 1234 bytes"
        unsigned number = 0;
        unsigned long size = 0;
        if (std::sscanf(line.c_str(), "EF.DG%u %lu bytes", &number, &size) == 2) {
            biometrics.push_back({{"dataGroup", number}, {"bytes", size}});
            continue;
        }
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        const std::string label = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        if (label.rfind("hash DG", 0) == 0) {
            hashes.push_back({{"dataGroup", std::stoi(label.substr(7))}, {"result", value}});
            continue;
        }
        if (label == "note") {
            notes.push_back(value);
            continue;
        }
        for (const auto& [text, member] : kMembers)
            if (label == text)
                verification[member] = value;
    }
    verification["hashes"] = hashes;
    if (!notes.empty())
        verification["notes"] = notes;
    if (!biometrics.empty())
        verification["biometrics"] = biometrics;
    (*object)["verification"] = verification;
}
