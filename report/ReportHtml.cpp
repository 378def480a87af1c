// report.html: one self-contained page (styles and SVG plots inline, no
// script, nothing fetched), the verdicts at the top.
#include "report/QualifyReport.h"
#include "report/ReportPlots.h"

#include "platform/FormatText.h"

#include <map>
#include <set>

namespace {

// Makes plain text fit for element content and double-quoted attributes. Working character by
// character over the input keeps the & of an inserted entity from being escaped again: a<b becomes
// a&lt;b. Bytes of multi-byte UTF-8 characters pass unchanged.
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Gives the CSS class of a badge; the names must match the .badge rules in kStyle.
const char* StatusClass(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Passed: return "pass";
    case CheckStatus::Failed: return "fail";
    case CheckStatus::NotSupported: return "nosup";
    // Skipped and NotRun share one colour; the badge text tells them apart.
    default: return "skip";
    }
}

const char* kStyle = R"(
body{font-family:"DejaVu Sans",Arial,sans-serif;margin:0;background:#f4f5f7;color:#1d2430}
main{max-width:1080px;margin:0 auto;padding:24px 28px 48px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:18px;margin:32px 0 10px;border-bottom:2px solid #d8dce3;padding-bottom:4px}
.meta{color:#566070;font-size:13px}
.verdict{display:flex;align-items:center;gap:18px;margin:18px 0;padding:14px 18px;border-radius:8px;background:#fff;box-shadow:0 1px 3px rgba(0,0,0,.08)}
.big{font-size:22px;font-weight:bold;padding:6px 16px;border-radius:6px;color:#fff}
.big.pass{background:#1a7f37}.big.fail{background:#c62828}.big.skip{background:#9a6700}
.counts span{margin-right:14px;font-size:14px}
.banner{background:#fff4ce;border:1px solid #e0b300;padding:10px 14px;border-radius:6px;margin:12px 0;font-size:14px}
table{border-collapse:collapse;width:100%;background:#fff;font-size:13px;box-shadow:0 1px 3px rgba(0,0,0,.08)}
th,td{text-align:left;padding:6px 10px;border-bottom:1px solid #e6e8ec;vertical-align:top}
th{background:#eef0f4;font-weight:600}
.badge{display:inline-block;min-width:86px;text-align:center;padding:2px 8px;border-radius:10px;font-size:12px;font-weight:600;color:#fff}
.badge.pass{background:#1a7f37}.badge.fail{background:#c62828}.badge.nosup{background:#6e7781}.badge.skip{background:#9a6700}
td.reason{color:#8b1a1a}td.detail{color:#3b4452}
.plots{display:grid;grid-template-columns:1fr;gap:14px}.small{display:grid;grid-template-columns:1fr 1fr;gap:14px}
figure{margin:0;background:#fff;padding:8px;box-shadow:0 1px 3px rgba(0,0,0,.08);border-radius:6px}
figcaption{font-size:12px;color:#566070;padding:4px 6px}
svg.plot{width:100%;height:auto;display:block}
pre{background:#fff;padding:10px;font-size:12px;overflow-x:auto;box-shadow:0 1px 3px rgba(0,0,0,.08)}
.note{font-size:13px;color:#3b4452;line-height:1.5}
)";

// The SVG goes in as markup and just the caption is escaped, so captions are passed as plain text.
std::string Figure(const std::string& svg, const std::string& caption)
{
    // A plot that was not drawn leaves no empty frame and no caption behind.
    if (svg.empty())
        return "";
    return "<figure>" + svg + "<figcaption>" + Escape(caption) + "</figcaption></figure>\n";
}

// The large word follows exitStatus alone, while the counts come from the checks; nothing here
// compares the two, so the caller must pass the status that belongs to this result.
std::string Verdict(const QualifyResult& result, int exitStatus)
{
    std::map<CheckStatus, int> counts;
    for (const CheckResult& check : result.checks)
        ++counts[check.status];
    // 0 is PASSED, 1 is FAILED, and any other value is INCOMPLETE with the skip colour.
    const char* word = exitStatus == 0 ? "PASSED" : exitStatus == 1 ? "FAILED" : "INCOMPLETE";
    const char* cls = exitStatus == 0 ? "pass" : exitStatus == 1 ? "fail" : "skip";
    std::string html = FormatText("<div class=\"verdict\"><span class=\"big %s\">%s</span><div class=\"counts\">", cls, word);
    // A status that no check has reads as 0, since the map creates the missing entry.
    html += FormatText("<span>%d passed</span><span>%d failed</span><span>%d not supported</span>"
                       "<span>%d skipped</span><span>%d not run</span>",
                       counts[CheckStatus::Passed], counts[CheckStatus::Failed], counts[CheckStatus::NotSupported],
                       counts[CheckStatus::Skipped], counts[CheckStatus::NotRun]);
    // Closes the counts box and the verdict box, both opened in the first piece.
    return html + "</div></div>\n";
}

// One table row per check, in the order of result.checks.
std::string Summary(const QualifyResult& result)
{
    std::string html = "<table class=\"summary\"><tr><th>Part</th><th>Check</th><th>Result</th><th>Reason / measured</th></tr>\n";
    for (const CheckResult& check : result.checks) {
        // Anything but Passed counts here, so skipped and not run checks show their reason too.
        const bool fault = check.status != CheckStatus::Passed;
        html += "<tr><td>" + Escape(check.part) + "</td><td>" + Escape(check.title) + "</td><td><span class=\"badge " +
                StatusClass(check.status) + "\">" + CheckStatusName(check.status) + "</span></td>";
        // A passed check shows what was measured. Otherwise the reason comes first and the detail
        // is joined with a dash: "no answer" and "3 of 10" give "no answer — 3 of 10". Without a
        // reason the detail stands alone, with no dash in front.
        std::string text = fault ? check.reason : check.detail;
        if (fault && !check.detail.empty())
            text += (text.empty() ? "" : " — ") + check.detail;
        // The red reason style is kept for Failed; other checks that did not pass use the detail
        // style even when the text is a reason.
        html += std::string("<td class=\"") + (check.status == CheckStatus::Failed ? "reason" : "detail") + "\">" +
                Escape(text) + "</td></tr>\n";
    }
    return html + "</table>\n";
}

// Takes plain text and escapes both cells itself, so callers must not escape first. An empty value
// shows as a dash, which keeps the row visible.
std::string Row(const std::string& name, const std::string& value)
{
    return "<tr><th>" + Escape(name) + "</th><td>" + Escape(value.empty() ? "—" : value) + "</td></tr>\n";
}

std::string Identity(const QualifyResult& result)
{
    const ReaderIdentity& identity = result.identity;
    std::string html = "<h2>Reader and card</h2>\n<table>";
    // Uses the reader name of the whole result, the same as the page title, and not
    // identity.reader.
    html += Row("reader", result.reader);
    html += Row("description (FF 00 F1)", identity.description);
    html += Row("system parameters (FF 00 05 00)", identity.systemParams);
    html += Row("RF registers (FF 00 05 10)", identity.rfParams);
    html += Row("RF chip", identity.chip);
    html += Row("card type", identity.cardType);
    html += Row("ATR", identity.atr);
    html += Row("ATS", identity.ats);
    html += Row("PC/SC test applet", identity.appletAid);
    // Attributes follow the fixed rows in the order they were stored; the prefix sets them apart
    // from the reader's own values.
    for (const auto& [name, value] : identity.attributes)
        html += Row("PC/SC: " + name, value);
    html += "</table>\n";
    // The ATR lines come before the ATS lines in one block. They are escaped here because pre
    // keeps line breaks but still reads markup.
    std::string decode;
    for (const std::string& line : identity.atrDecode)
        decode += Escape(line) + "\n";
    for (const std::string& line : identity.atsDecode)
        decode += Escape(line) + "\n";
    // With no decoded lines the page gets no empty box.
    if (!decode.empty())
        html += "<pre>" + decode + "</pre>\n";
    return html;
}

// Joins two plots with a table built from the samples themselves, so the late answers still appear
// when the plots could not be drawn.
std::string Transport(const QualifyResult& result, const QualifyPlots& plots)
{
    const std::string& shortPlot = plots.shortTimes;
    const std::string& extendedPlot = plots.extendedTimes;
    std::string waits;
    for (const ExchangeSample& sample : result.exchanges) {
        // The match is on the exact series text, so renaming the series where the samples are made
        // would empty this table. For these samples length is shown as the waiting counter, not as
        // a byte count: 5 with 812.34 ms and ok set gives the cells 5, 812.3 ms and 90 00.
        if (sample.series == "waiting time")
            waits += FormatText("<tr><td>%zu</td><td>%.1f ms</td><td>%s</td></tr>\n", sample.length, sample.ms,
                                sample.ok ? "90 00" : "wrong answer");
    }
    // The whole section, heading included, is left out when there is neither a plot nor a late
    // answer to show.
    if (shortPlot.empty() && extendedPlot.empty() && waits.empty())
        return "";
    std::string html = "<h2>Transport with the PC/SC test card</h2>\n<div class=\"plots\">\n";
    html += Figure(shortPlot, "Every short length: case 2 (bytes from the card), case 3 (bytes to the card), "
                              "case 4 (both). A straight line is the reader's per-byte cost; steps show frame "
                              "chaining; red points are exchanges whose answer was wrong.");
    html += Figure(extendedPlot, "Extended lengths in steps; the line ends where the reader or card stopped "
                                 "taking longer frames.");
    html += "</div>\n";
    if (!waits.empty())
        html += "<p class=\"note\">Late answers (00 50 sets the applet's waiting counter, then 00 11 answers after "
                "it): the reader must keep waiting, with waiting time extensions, however long the card takes.</p>"
                "<table><tr><th>waiting counter</th><th>answered after</th><th>answer</th></tr>\n" +
                waits + "</table>\n";
    return html;
}

// Whether the section appears depends on the speed summaries and not on the plots: without plots
// the table remains and the figures drop out one by one.
std::string Documents(const QualifyResult& result, const QualifyPlots& plots)
{
    if (result.speeds.empty())
        return "";
    std::string html = "<h2>Documents: reads at each speed setting</h2>\n<div class=\"plots\">\n";
    html += Figure(plots.throughput,
                   "Bytes read per second of exchange time (the reader and the card, not this program), over the "
                   "cycles that passed, beside the bit rate the setting names.");
    html += "</div>\n<div class=\"small\">\n";
    // These figures go into the two-column grid, the others of this section into the one-column
    // grid.
    for (const auto& [kbps, histogram] : plots.histograms)
        html += Figure(histogram,
                       "How often each cycle time came up; p50 is the median, p95 and p99 the slow tail.");
    html += "</div>\n<div class=\"plots\">\n";
    html += Figure(plots.errors, "A line that stays flat is a soak without errors; each step is a failed "
                                               "cycle, at the time it happened.");
    html += "</div>\n<table><tr><th>speed</th><th>parameter</th><th>kept</th><th>cycles</th><th>errors</th>"
            "<th>kbit/s</th><th>p50</th><th>p95</th><th>p99</th></tr>\n";
    // A rate of 0 or less has no number to show and is labelled "reader's own". The c_str()
    // pointer belongs to a temporary string that lives until the end of this statement; kept in a
    // local variable first, it would dangle.
    for (const SpeedSummary& speed : result.speeds)
        html += FormatText("<tr><td>%s</td><td>%02X</td><td>%s</td><td>%d</td><td>%d</td><td>%.1f</td>"
                           "<td>%.0f ms</td><td>%.0f ms</td><td>%.0f ms</td></tr>\n",
                           speed.kbps > 0 ? FormatText("%d kbit/s", speed.kbps).c_str() : "reader's own",
                           speed.speedByte, speed.accepted ? "yes" : "no", speed.cycles, speed.errors,
                           speed.kbitPerSecond, speed.p50Ms, speed.p95Ms, speed.p99Ms);
    return html + "</table>\n";
}

// Returns nothing for a run without presence rounds, so the page has no empty table.
std::string Presence(const QualifyResult& result)
{
    if (result.presence.empty())
        return "";
    std::string html = "<h2>Card presence</h2>\n<p class=\"note\">Removal: from the card's last answer to a poll "
                       "every few milliseconds to the reader reporting the card gone. Arrival: from the reader "
                       "reporting a card to its first answer.</p>\n<table><tr><th>round</th><th>removal reported "
                       "after</th><th>card answered after</th></tr>\n";
    // Times are rounded to whole milliseconds, so 249.6 shows as 250 ms. A negative insertionMs
    // means no arrival time and shows as a dash; the inner string again has to live just for this
    // statement.
    for (const PresenceSample& sample : result.presence)
        html += FormatText("<tr><td>%d</td><td>%.0f ms</td><td>%s</td></tr>\n", sample.round, sample.removalMs,
                           sample.insertionMs < 0 ? "—" : FormatText("%.0f ms", sample.insertionMs).c_str());
    return html + "</table>\n";
}

} // namespace

// Puts the sections together from the top down: verdict, checks, measurements, identity, links.
// Sections without data return an empty string and so vanish without a test here.
std::string ReportHtml(const QualifyResult& result, int exitStatus, const std::string& tool, const QualifyPlots& plots,
                       const std::string& plotError)
{
    // The default names serve as both link target and link text. The links are relative, so they
    // work when the other files lie in the same directory as the page.
    const ReportFiles files;
    // The charset line matters because the page holds dashes, dots and quotation marks as UTF-8
    // bytes. The style text is placed inline, so the page needs no second file to look right.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Reader qualification: " + Escape(result.reader) + "</title>\n<style>" + kStyle +
                       "</style></head><body><main>\n";
    html += "<h1>Reader qualification</h1>\n<div class=\"meta\">" + Escape(result.reader) + " · started " +
            Escape(result.started) + FormatText(" · %.0f s · ", result.durationSeconds) + Escape(tool) + "</div>\n";
    html += Verdict(result, exitStatus);
    // This banner depends on result.complete and not on exitStatus, so it can also stand under a
    // FAILED verdict. It comes before the table to explain the checks marked as not run.
    if (!result.complete)
        html += "<div class=\"banner\"><b>Incomplete report.</b> " + Escape(result.endReason) +
                ": the checks marked “not run” did not run.</div>\n";
    html += Summary(result);
    // Placed just before the sections that hold the plots. Those sections are still built, since
    // their tables do not need the plot module.
    if (!plotError.empty())
        html += "<div class=\"banner\"><b>The plots could not be drawn:</b> " + Escape(plotError) + "</div>\n";
    html += Transport(result, plots);
    html += Documents(result, plots);
    html += Presence(result);
    html += Identity(result);
    html += "<h2>Raw data</h2><p class=\"note\">Beside this page: <a href=\"" + files.json + "\">" + files.json +
            "</a> (everything here, for machines), <a href=\"" + files.exchanges + "\">" + files.exchanges +
            "</a> (every timed exchange), <a href=\"" + files.cycles + "\">" + files.cycles +
            "</a> (every read cycle), <a href=\"" + files.presence + "\">" + files.presence + "</a>, <a href=\"" +
            files.readsLog + "\">" + files.readsLog + "</a> (the reads' log pane; their log files are in Logs/ of the working directory).</p>\n";
    return html + "</main></body></html>\n";
}
