// report.json and the CSV files.
#include "report/QualifyReport.h"

#include "platform/FormatText.h"

#include <nlohmann/json.hpp>

#include <map>

namespace {

using nlohmann::json;

// Makes an absent text null in the JSON, so a reader of the report can tell it by type. Both
// branches must be json for the conditional to compile.
json OrNull(const std::string& text)
{
    return text.empty() ? json(nullptr) : json(text);
}

// ReportHtml.cpp has its own Summary and Identity; the unnamed namespaces keep the two pairs
// apart.
json Summary(const QualifyResult& result)
{
    std::map<CheckStatus, int> counts;
    for (const CheckResult& check : result.checks)
        ++counts[check.status];
    // Reading a status that no check has creates its entry with 0, so the five keys are present
    // even for an empty list of checks. A list of pairs that start with a string becomes a JSON
    // object.
    return {{"passed", counts[CheckStatus::Passed]},
            {"failed", counts[CheckStatus::Failed]},
            {"notSupported", counts[CheckStatus::NotSupported]},
            {"skipped", counts[CheckStatus::Skipped]},
            {"notRun", counts[CheckStatus::NotRun]}};
}

json Identity(const ReaderIdentity& identity)
{
    // An array rather than an object: it keeps the order and any repeated attribute name, and
    // json::array() gives [] and not null when there are none.
    json attributes = json::array();
    for (const auto& [name, value] : identity.attributes)
        attributes.push_back({{"name", name}, {"value", value}});
    return {{"reader", identity.reader},
            {"attributes", attributes},
            {"description", OrNull(identity.description)},
            {"systemParameters", OrNull(identity.systemParams)},
            {"rfParameters", OrNull(identity.rfParams)},
            {"chip", OrNull(identity.chip)},
            {"cardType", OrNull(identity.cardType)},
            {"atr", OrNull(identity.atr)},
            {"atrDecode", identity.atrDecode},
            {"ats", OrNull(identity.ats)},
            {"atsDecode", identity.atsDecode},
            {"testApplet", OrNull(identity.appletAid)}};
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
std::string Field(const std::string& text)
{
    // Plain text goes out unchanged, so most rows stay free of quotes.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    // A quote inside the field is doubled: a"b comes out as "a""b".
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

// Builds each list first and then joins them in one object. Times go in unrounded here, while the
// CSV functions round them.
std::string ReportJson(const QualifyResult& result, int exitStatus, const std::string& tool)
{
    // Keyed by name, so a setting that occurs twice keeps its last value. Starting from an object
    // gives {} when there are no settings.
    json settings = json::object();
    for (const auto& [name, value] : result.settings)
        settings[name] = value;
    json checks = json::array();
    for (const CheckResult& check : result.checks)
        checks.push_back({{"id", check.id},
                          {"part", check.part},
                          {"title", check.title},
                          {"status", CheckStatusName(check.status)},
                          {"reason", OrNull(check.reason)},
                          {"detail", OrNull(check.detail)}});
    json exchanges = json::array();
    for (const ExchangeSample& sample : result.exchanges)
        exchanges.push_back({{"series", sample.series},
                             {"length", sample.length},
                             {"ms", sample.ms},
                             {"ok", sample.ok},
                             {"refused", sample.refused}});
    json cycles = json::array();
    for (const CycleSample& cycle : result.cycles)
        cycles.push_back({{"speedKbps", cycle.speedKbps},
                          {"number", cycle.number},
                          {"atSeconds", cycle.atSeconds},
                          {"ms", cycle.ms},
                          {"bytes", cycle.bytes},
                          {"apdus", cycle.apdus},
                          {"failed", cycle.failed},
                          {"failedStep", OrNull(cycle.failedStep)}});
    // The speed byte is written as two hex digits in a string, e.g. 10 as "0A", not as a number.
    json speeds = json::array();
    for (const SpeedSummary& speed : result.speeds)
        speeds.push_back({{"kbps", speed.kbps},
                          {"speedByte", FormatText("%02X", speed.speedByte)},
                          {"accepted", speed.accepted},
                          {"cycles", speed.cycles},
                          {"errors", speed.errors},
                          {"kbitPerSecond", speed.kbitPerSecond},
                          {"p50Ms", speed.p50Ms},
                          {"p95Ms", speed.p95Ms},
                          {"p99Ms", speed.p99Ms}});
    // A negative insertionMs marks a round without an arrival time and becomes null; PresenceCsv
    // leaves the field empty for the same case.
    json presence = json::array();
    for (const PresenceSample& sample : result.presence)
        presence.push_back({{"round", sample.round},
                            {"removalMs", sample.removalMs},
                            {"insertionMs", sample.insertionMs < 0 ? json(nullptr) : json(sample.insertionMs)}});
    // Default file names from the header; ReportHtml links to the same ones, so a changed default
    // reaches both.
    const ReportFiles files;
    // The json type sorts object keys, so the output is alphabetical and does not follow the order
    // written here.
    const json report = {
        {"format", "kovalen-qualify-report"},
        {"version", 1},
        {"tool", tool},
        {"reader", result.reader},
        {"started", result.started},
        {"durationSeconds", result.durationSeconds},
        {"complete", result.complete},
        {"endReason", OrNull(result.endReason)},
        {"exitStatus", exitStatus},
        {"settings", settings},
        {"summary", Summary(result)},
        {"checks", checks},
        {"identity", Identity(result.identity)},
        {"parameters", {{"before", OrNull(result.paramsBefore)}, {"after", OrNull(result.paramsAfter)}}},
        {"exchanges", exchanges},
        {"cycles", cycles},
        {"speeds", speeds},
        {"presence", presence},
        {"files", {{"html", files.html}, {"exchanges", files.exchanges}, {"cycles", files.cycles},
                   {"presence", files.presence}, {"readsLog", files.readsLog}}},
    };
    // Indents by two and leaves non-ASCII text as UTF-8. With the replace handler a card or reader
    // text with invalid bytes does not make dump throw.
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The header line and the format must list the columns in the same order. Series "waiting time",
// length 5, 12.3456 ms, ok and not refused gives: waiting time,5,12.346,1,0
std::string ExchangesCsv(const QualifyResult& result)
{
    std::string csv = "series,length,ms,ok,refused\n";
    for (const ExchangeSample& sample : result.exchanges)
        csv += Field(sample.series) +
               FormatText(",%zu,%.3f,%d,%d\n", sample.length, sample.ms, sample.ok ? 1 : 0, sample.refused ? 1 : 0);
    return csv;
}

// The format ends with a comma because the failed step follows as the eighth field. An empty step
// leaves that comma at the line end, so the number of columns stays the same.
std::string CyclesCsv(const QualifyResult& result)
{
    std::string csv = "speed_kbps,number,at_s,ms,bytes,apdus,failed,failed_step\n";
    for (const CycleSample& cycle : result.cycles)
        csv += FormatText("%d,%d,%.3f,%.3f,%u,%d,%d,", cycle.speedKbps, cycle.number, cycle.atSeconds, cycle.ms,
                          cycle.bytes, cycle.apdus, cycle.failed ? 1 : 0) +
               Field(cycle.failedStep) + "\n";
    return csv;
}

// Times have one decimal. Round 1 with 250 ms and no arrival gives "1,250.0," with an empty last
// field.
std::string PresenceCsv(const QualifyResult& result)
{
    std::string csv = "round,removal_ms,insertion_ms\n";
    for (const PresenceSample& sample : result.presence)
        csv += FormatText("%d,%.1f,", sample.round, sample.removalMs) +
               (sample.insertionMs < 0 ? std::string() : FormatText("%.1f", sample.insertionMs)) + "\n";
    return csv;
}
