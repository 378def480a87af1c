/*
 * Sends the test applet commands of many lengths, judges the answers, reads back what the applet
 * took and turns the outcome into one verdict per series. Run selects the applet first, since the
 * later commands need it, then passes each Series from Plan to its step and on to Finish. Faults
 * collect in the Series, timed samples in the QualifyResult behind m_result, so the steps work
 * only within Run. The steps share m_lost and m_stop: either one ends a loop over lengths early
 * and keeps later series from starting. Only Recover clears m_lost.
 */
#include "qualify/TransportChecks.h"

#include "qualify/Percentile.h"
#include "qualify/TestCardApplet.h"

#include "platform/FormatText.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace {

constexpr int kRecoverWaitMs = 3000;
// Further failures are still counted, only not worded: a reader that fails all 256 lengths of case
// 2 is reported with five reasons.
constexpr std::size_t kReasonsKept = 5;
// Each step halves the gap, so 16 steps bring any gap up to 65536 down to 1, enough for any two
// extended lengths within 65535.
constexpr int kBisectSteps = 16;

// A length's fault, with the length it happened at.
std::string At(std::size_t length, const std::string& fault)
{
    return FormatText("length %zu: ", length) + fault;
}

// The fault of a case 2 command's answer (the pattern of length bytes) or
// a case 3 command's (the status alone); "" when right.
std::string CaseAnswerFault(const CardExchange& exchange, bool case3, std::size_t length)
{
    // The transport error goes first: without a completed exchange there is no answer to judge,
    // and a fault about bytes would hide the PC/SC code.
    const std::string fault = ExchangeError(exchange);
    if (!fault.empty())
        return fault;
    return case3 ? CheckStatusOnly(exchange.answer) : CheckPattern(exchange.answer, length);
}

} // namespace

// One check in the making, with the tallies that Finish turns into its verdict. A step calls Fail
// for a fault and may set status or detail itself; Finish leaves a status other than NotRun alone
// when no failure or interruption was noted.
struct CTransportChecks::Series {
    CheckResult check;
    // Must equal the series text of the samples, because Measured finds them by comparing it.
    std::string name;                 // the samples' series
    std::size_t failures = 0;
    std::vector<std::string> reasons;
    bool interrupted = false;
    std::size_t done = 0, total = 0;

    void Fail(const std::string& reason)
    {
        ++failures;
        if (reasons.size() < kReasonsKept)
            reasons.push_back(reason);
    }
};

std::vector<std::size_t> ExtendedLengths(std::size_t step, std::size_t max)
{
    // The set drops duplicates, as when step 8192 meets the power 8192, and keeps the lengths
    // ascending, which Extended relies on for its search. Step 8192 and max 65535 give 18 lengths,
    // ending in 49152, 57344, 65535.
    std::set<std::size_t> lengths = {1, 255, 256, 257, 261, 262, max};
    for (std::size_t power = 512; power <= max; power *= 2)
        lengths.insert(power);
    // A step of 0 adds no multiples; without that test, multiple would stay 0 and the loop would
    // not end.
    for (std::size_t multiple = step; step > 0 && multiple <= max; multiple += step)
        lengths.insert(multiple);
    std::vector<std::size_t> ordered;
    for (std::size_t length : lengths) {
        // The fixed boundaries went in unchecked, so a small max drops them here: max 256 with
        // step 0 leaves 1, 255 and 256, and max 0 leaves nothing.
        if (length >= 1 && length <= max)
            ordered.push_back(length);
    }
    return ordered;
}

CTransportChecks::CTransportChecks(CCardLink& link, const TransportOptions& options, const std::atomic<int>& stop,
                                   TransportProgress progress)
    : m_link(link), m_options(options), m_stop(stop), m_progress(std::move(progress))
{
}

CardExchange CTransportChecks::Exchange(const ByteString& command)
{
    CardExchange exchange = m_link.Transmit(command);
    if (IsCardLost(exchange.rc))
        m_lost = true;
    return exchange;
}

bool CTransportChecks::Select(std::string* reason)
{
    for (const int version : {2, 1}) {
        const CardExchange exchange = Exchange(SelectTestApplet(version));
        // A failed exchange says nothing about which applet is present, so it ends the search.
        // Only an answer with a wrong status moves on to the older AID.
        if (exchange.rc != SCARD_S_SUCCESS) {
            *reason = "SELECT of the test applet: " + ExchangeError(exchange);
            return false;
        }
        if (CheckStatusOnly(exchange.answer).empty()) {
            m_version = version;
            return true;
        }
        *reason = "no PC/SC test applet on the card (SELECT A0000000660301B401 and ...B301 answered " +
                  StatusWordText(exchange.answer) + ")";
    }
    return false;
}

// After a refusal that may have dropped the card (a reader refusing a frame
// by resetting it), connects again if need be and selects the applet.
bool CTransportChecks::Recover()
{
    const ByteString select = SelectTestApplet(m_version);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRecoverWaitMs);
    for (;;) {
        // Goes to the link directly, not through Exchange, so that failures expected while the
        // card comes back do not set m_lost.
        const CardExchange exchange = m_link.Transmit(select);
        if (exchange.rc == SCARD_S_SUCCESS && CheckStatusOnly(exchange.answer).empty()) {
            m_lost = false;
            return true;
        }
        // Tested after the attempt, so even a stopped run gets one SELECT, and a card that kept
        // its connection is back without a wait.
        if (std::chrono::steady_clock::now() >= deadline || m_stop)
            return false;
        // A card dropped with the refused frame comes back as a new one.
        if (exchange.rc != SCARD_S_SUCCESS && !m_link.Reconnect(kRecoverWaitMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::vector<CTransportChecks::Series> CTransportChecks::Plan() const
{
    // The arrays below run parallel to these eight entries, and Run pairs entry i with steps[i -
    // 1]. A new series has to go into all of them at the same place.
    std::vector<Series> plan(8);
    const char* ids[] = {"transport.select", "transport.case1", "transport.case2", "transport.case3",
                         "transport.case4", "transport.case2-extended", "transport.case3-extended",
                         "transport.waiting-time"};
    const std::string extendedTop = FormatText("%zu", m_options.extendedMax);
    const std::string titles[] = {
        "PC/SC test applet selected",
        "Case 1: no data",
        "Case 2, short: 1 to 256 bytes from the card",
        "Case 3, short: 1 to 255 bytes to the card",
        m_options.fullCase4 ? "Case 4: every pair of 1 to 255 bytes in and 1 to 256 out"
                            : "Case 4: 1 to 255 bytes to and 1 to 256 from the card",
        "Case 2, extended: up to " + extendedTop + " bytes from the card",
        "Case 3, extended: up to " + extendedTop + " bytes to the card",
        "Waiting time extension: late answers",
    };
    // ExtendedProbe spells out the two extended names again; they must stay the same there, or
    // those samples no longer belong to their series.
    const char* names[] = {"select", "case 1", "case 2", "case 3", "case 4", "extended case 2", "extended case 3",
                           "waiting time"};
    for (std::size_t i = 0; i < plan.size(); ++i) {
        plan[i].check.id = ids[i];
        plan[i].check.part = "transport";
        plan[i].check.title = titles[i];
        plan[i].name = names[i];
    }
    return plan;
}

void CTransportChecks::Skip(QualifyResult* result, const std::string& reason)
{
    // Works on a fresh plan and needs neither the card nor m_result, so it can be called in place
    // of Run and still reports the same eight checks.
    for (Series& series : Plan()) {
        series.check.status = CheckStatus::Skipped;
        series.check.reason = reason;
        result->checks.push_back(series.check);
    }
}

void CTransportChecks::Run(QualifyResult* result)
{
    // The steps append their samples through this pointer, so it is set before the first of them
    // runs.
    m_result = result;
    std::vector<Series> plan = Plan();
    std::string reason;
    if (!Select(&reason)) {
        for (Series& series : plan) {
            // A card that vanished during SELECT leaves the question open, hence NotRun; a missing
            // applet or another PC/SC error gives Skipped.
            series.check.status = m_lost ? CheckStatus::NotRun : CheckStatus::Skipped;
            series.check.reason = reason;
            result->checks.push_back(series.check);
        }
        return;
    }
    // The selection itself decides entry 0, which has no step; the loop below therefore starts at
    // 1.
    plan[0].check.status = CheckStatus::Passed;
    plan[0].check.detail = "AID " + std::string(m_version == 1 ? "A0000000660301B301 (the older applet)"
                                                                : "A0000000660301B401");
    result->checks.push_back(plan[0].check);
    // The series after the selection, in the plan's order. Lambdas rather
    // than an array of member pointers: GCC's bounds sanitizer misreads the
    // index of such an array and reports every call out of bounds.
    const std::function<void(Series&)> steps[] = {
        [this](Series& s) { Case1(s); },         [this](Series& s) { Case2(s); },
        [this](Series& s) { Case3(s); },         [this](Series& s) { Case4(s); },
        [this](Series& s) { Case2Extended(s); }, [this](Series& s) { Case3Extended(s); },
        [this](Series& s) { Waiting(s); }};
    for (std::size_t i = 1; i < plan.size(); ++i) {
        Series& series = plan[i];
        // Series that can no longer run are still reported, so the result gets eight checks
        // however the run ends. An interrupt is named before a lost card when both apply.
        if (m_stop || m_lost) {
            series.check.status = CheckStatus::NotRun;
            series.check.reason = m_stop ? "the run was interrupted" : "the card left the reader during " + m_lostDuring;
        } else {
            steps[i - 1](series);
            Finish(series);
        }
        result->checks.push_back(series.check);
    }
}

// The verdict of a series from its failures, interruption and card loss.
void CTransportChecks::Finish(Series& series)
{
    CheckResult& check = series.check;
    // The order of these tests matters: a fault found before an interrupt still fails the series.
    // Seven failures read "7 lengths failed; ", five reasons and "; ...".
    if (series.failures > 0) {
        check.status = CheckStatus::Failed;
        std::string text = series.failures == 1 ? "" : FormatText("%zu lengths failed; ", series.failures);
        for (std::size_t i = 0; i < series.reasons.size(); ++i)
            text += (i ? "; " : "") + series.reasons[i];
        if (series.failures > series.reasons.size())
            text += "; ...";
        check.reason = text;
    } else if (series.interrupted) {
        check.status = CheckStatus::NotRun;
        check.reason = FormatText("interrupted after %zu of %zu lengths", series.done, series.total);
    } else if (check.status == CheckStatus::NotRun) {
        // NotRun here means that the step left the verdict to this method. Extended sets its own
        // when no extended length is taken, and that one stays.
        check.status = CheckStatus::Passed;
        if (check.detail.empty())
            check.detail = Measured(series.name);
    }
    // Names the series in which the card went away; Run quotes it for those that follow.
    if (m_lost && m_lostDuring.empty())
        m_lostDuring = series.check.title;
}

// "256 lengths, 2.1 to 7.9 ms, median 4.0 ms" over a series' timed exchanges.
std::string CTransportChecks::Measured(const std::string& name) const
{
    std::vector<double> times;
    for (const ExchangeSample& sample : m_result->exchanges) {
        if (sample.series == name && sample.ok)
            times.push_back(sample.ms);
    }
    // On an empty range min_element returns the end, which must not be dereferenced below.
    if (times.empty())
        return "";
    return FormatText("%zu lengths, %.1f to %.1f ms, median %.1f ms", times.size(),
                      *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                      Percentile(times, 50));
}

void CTransportChecks::Case1(Series& series)
{
    const CardExchange exchange = Exchange(Case1Command());
    // Goes in as not ok and is corrected once the fault is known; the length is 0 as no data is
    // exchanged.
    m_result->exchanges.push_back({series.name, 0, exchange.ms, false});
    std::string fault = ExchangeError(exchange);
    if (fault.empty())
        fault = CheckStatusOnly(exchange.answer);
    m_result->exchanges.back().ok = fault.empty();
    if (!fault.empty())
        series.Fail(fault);
    else
        series.check.detail = FormatText("%.2f ms", exchange.ms);
}

bool CTransportChecks::Interrupted(Series& series)
{
    // The loops ask this before a length's first command, not between a command and its read-back,
    // so a length is either finished or untouched.
    if (!m_stop)
        return false;
    series.interrupted = true;
    return true;
}

std::string CTransportChecks::ReadBack(const ByteString& command, AnswerCheck check, std::size_t value,
                                       const char* label)
{
    // The applet reports on what it took last, so this has to follow the command in question
    // directly. It adds no sample of its own.
    const CardExchange back = Exchange(command);
    std::string fault = ExchangeError(back);
    if (fault.empty())
        fault = check(back.answer, value);
    return fault.empty() ? fault : label + fault;
}

void CTransportChecks::Case2(Series& series) { Short(series, false); }
void CTransportChecks::Case3(Series& series) { Short(series, true); }

// Every short length in turn, each read back from the applet: case 2 the
// last Le it saw, case 3 the data it received.
void CTransportChecks::Short(Series& series, bool case3)
{
    // Case 3 ends one earlier: a short Le of 00 means 256, but a short Lc has no such form. For
    // length 256 the applet must report 01 00 as the last Le.
    series.total = case3 ? kShortInMax : kShortOutMax;
    for (std::size_t length = 1; length <= series.total && !m_lost; ++length) {
        if (Interrupted(series))
            return;
        if (m_progress)
            m_progress(series.check.title, length - 1, series.total);
        const CardExchange exchange = Exchange(case3 ? Case3Command(length) : Case2Command(length));
        std::string fault = CaseAnswerFault(exchange, case3, length);
        if (fault.empty())
            fault = case3 ? ReadBack(GetDataInCommand(), CheckDataIn, length, "00 51 (the data received): ")
                          : ReadBack(GetLeCommand(true), CheckTwoBytes, length, "00 56 (the last Le): ");
        // The time is that of the main exchange alone, while ok covers the read-back too. A lost
        // card is recorded as a fault here before the loop condition ends the series.
        m_result->exchanges.push_back({series.name, length, exchange.ms, fault.empty()});
        if (!fault.empty())
            series.Fail(At(length, fault));
        series.done = length;
    }
}

void CTransportChecks::Case4(Series& series)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;   // in, out
    if (m_options.fullCase4) {
        for (std::size_t in = 1; in <= kShortInMax; ++in)
            for (std::size_t out = 1; out <= kShortOutMax; ++out)
                pairs.emplace_back(in, out);
    } else {
        // Each out length once, paired with an equal in length; as in stops at 255, the 256 pairs
        // end with 255/255 and 255/256.
        for (std::size_t out = 1; out <= kShortOutMax; ++out)
            pairs.emplace_back(std::min(out, kShortInMax), out);
    }
    series.total = pairs.size();
    for (const auto& [in, out] : pairs) {
        if (m_lost)
            return;
        if (Interrupted(series))
            return;
        // Reporting only every 16th pair keeps the full set of 65,280 to 4,080 calls.
        if (m_progress && series.done % 16 == 0)
            m_progress(series.check.title, series.done, series.total);
        const CardExchange exchange = Exchange(Case4Command(in, out));
        std::string fault = ExchangeError(exchange);
        if (fault.empty())
            fault = CheckPattern(exchange.answer, out);
        if (fault.empty())
            fault = ReadBack(GetDataInCommand(), CheckDataIn, in, "00 51 (the data received): ");
        m_result->exchanges.push_back({series.name, in + out, exchange.ms, fault.empty()});
        if (!fault.empty())
            series.Fail(FormatText("%zu in, %zu out: ", in, out) + fault);
        ++series.done;
    }
}

std::string CTransportChecks::ExtendedProbe(bool case3, std::size_t length, bool* refused, std::string* refusal)
{
    *refused = false;
    const CardExchange exchange = Exchange(case3 ? Case3ExtendedCommand(length) : Case2ExtendedCommand(length));
    // A refusal is an outcome, not a fault, so it is sorted out first. It returns "" just as a
    // right answer does: the caller must look at *refused before taking "" for success. *refusal
    // is written only in this branch.
    if (IsRefusal(exchange)) {
        *refused = true;
        *refusal = exchange.rc == SCARD_S_SUCCESS ? "SW " + StatusWordText(exchange.answer) : ExchangeError(exchange);
        m_result->exchanges.push_back({case3 ? "extended case 3" : "extended case 2", length, exchange.ms, false, true});
        return "";
    }
    std::string fault = CaseAnswerFault(exchange, case3, length);
    // Case 3 takes two read-backs, as 00 53 shows no more than 256 bytes. After 1000 bytes, 00 54
    // must give 03 E8 and 00 53 the first 256 of them.
    if (fault.empty())
        fault = case3 ? ReadBack(GetExtendedLengthCommand(), CheckTwoBytes, length, "00 54 (the length received): ")
                      : ReadBack(GetLeCommand(false), CheckTwoBytes, length, "00 56 (the last Le): ");
    if (fault.empty() && case3)
        fault = ReadBack(GetExtendedDataInCommand(), CheckExtendedDataIn, length, "00 53 (the data received): ");
    m_result->exchanges.push_back({case3 ? "extended case 3" : "extended case 2", length, exchange.ms, fault.empty()});
    return fault;
}

void CTransportChecks::Case2Extended(Series& series) { Extended(series, false); }
void CTransportChecks::Case3Extended(Series& series) { Extended(series, true); }

// Ascending lengths. A clean refusal of the first one: extended lengths are
// not supported. A clean refusal after lengths that worked: the largest
// length taken is found between them, and the series ends there.
void CTransportChecks::Extended(Series& series, bool case3)
{
    const std::vector<std::size_t> lengths = ExtendedLengths(m_options.extendedStep, m_options.extendedMax);
    series.total = lengths.size();
    // The largest length answered correctly so far, 0 for none.
    std::size_t good = 0;
    for (const std::size_t length : lengths) {
        if (m_lost)
            return;
        if (Interrupted(series))
            return;
        if (m_progress)
            m_progress(series.check.title, series.done, series.total);
        bool refused = false;
        std::string refusal;
        const std::string fault = ExtendedProbe(case3, length, &refused, &refusal);
        ++series.done;
        // A fault is not a limit: the next length is still tried, and good stays where it was.
        if (!fault.empty()) {
            series.Fail(At(length, fault));
            continue;
        }
        if (!refused) {
            good = length;
            continue;
        }
        // Has to come before the next probe, since a card that was reset no longer has the applet
        // selected. Recover leaves m_lost as it was when it fails, so it is set here.
        if (!Recover()) {
            m_lost = true;
            series.Fail(At(length, refusal + ", and the card did not answer again"));
            return;
        }
        // With no length taken there is no range to search. Any requirement above 0 turns this
        // into a failure.
        if (good == 0) {
            const bool required = m_options.requireExtended > 0;
            series.check.status = required ? CheckStatus::Failed : CheckStatus::NotSupported;
            series.check.reason = FormatText("the first extended length (%zu) was refused: ", length) + refusal;
            // With failures left above 0, Finish would build the reason from series.reasons and
            // overwrite the text just set.
            if (required)
                series.failures = 0;   // the verdict is set here, not from faults
            return;
        }
        // The limit lies between the last length taken and this one.
        std::size_t low = good, high = length;
        std::string highRefusal = refusal;
        // Throughout, low was taken and high refused, and a gap above 1 puts middle strictly
        // between them. With 2048 taken, 4096 refused and a true limit of 3000, 3072 is refused,
        // 2560 taken, and 11 steps end at low 3000, high 3001.
        for (int step = 0; step < kBisectSteps && high - low > 1 && !m_stop; ++step) {
            const std::size_t middle = low + (high - low) / 2;
            bool middleRefused = false;
            std::string middleRefusal;
            const std::string middleFault = ExtendedProbe(case3, middle, &middleRefused, &middleRefusal);
            // A wrong answer gives the search no direction, so it ends with the range found so
            // far.
            if (!middleFault.empty()) {
                series.Fail(At(middle, middleFault));
                break;
            }
            if (middleRefused) {
                high = middle;
                // Moves along with high, so that the detail quotes the refusal belonging to the
                // length it names.
                highRefusal = middleRefusal;
                if (!Recover()) {
                    m_lost = true;
                    return;
                }
            } else {
                low = middle;
            }
        }
        series.check.detail = FormatText("up to %zu bytes; %zu refused (", low, high) + highRefusal + ")";
        // A limit alone is no fault: with 3000 taken, a requirement of 2048 is met and one of 4096
        // fails.
        if (m_options.requireExtended > low)
            series.Fail(FormatText("extended lengths up to %zu required, the reader took up to %zu", m_options.requireExtended, low));
        return;
    }
    if (series.failures == 0 && good > 0)
        series.check.detail = FormatText("every length up to %zu", good);
}

void CTransportChecks::Waiting(Series& series)
{
    series.total = m_options.waitingCounters.size();
    std::string detail;
    for (const unsigned counter : m_options.waitingCounters) {
        if (m_lost)
            return;
        if (Interrupted(series))
            return;
        // This command only stores the counter, high byte in P1: 255 goes out as 00 50 00 FF. The
        // next one is answered late, so that one is timed.
        const CardExchange set = Exchange(SetWaitingCounterCommand(counter));
        std::string fault = ExchangeError(set);
        if (fault.empty())
            fault = CheckStatusOnly(set.answer);
        if (!fault.empty()) {
            series.Fail(FormatText("00 50 %02X %02X (set the waiting counter): ", counter >> 8, counter & 0xFF) + fault);
            continue;
        }
        const CardExchange late = Exchange(Case1WaitingCommand());
        fault = ExchangeError(late);
        if (fault.empty())
            fault = CheckStatusOnly(late.answer);
        // The sample's length field carries the counter here, not a number of bytes.
        m_result->exchanges.push_back({series.name, counter, late.ms, fault.empty()});
        if (!fault.empty())
            series.Fail(FormatText("counter %u: ", counter) + fault);
        else
            detail += FormatText("%scounter %u: %.1f ms", detail.empty() ? "" : ", ", counter, late.ms);
        ++series.done;
    }
    series.check.detail = detail;
}
