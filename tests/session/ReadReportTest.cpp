// The read report driven as the worker and the card session drive it: the
// timing lines follow each step's own lines and add up to the cycle line,
// the summary's order statistics, and the first failing step of each cycle.
#include "reader/MemoryView.h"
#include "session/ReadReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>

namespace {

using std::chrono::microseconds;

// Checks CReadReport with made-up exchanges instead of a card, so that the expected lines can be
// worked out by hand. Step plays one read step: it opens the step, reports its exchanges and
// closes it with a result code. The tests put steps between BeginRun, BeginCycle and EndCycle,
// then look at the CMemoryView log or the recorded cycles. The summary tests need no report
// object: they hand CycleTiming lists built by Cycles straight to SummarizeRun, SummaryLine and
// ErrorsLine.
struct Exchange {
    int micros;
    unsigned long received;
};

// The bytes argument decides where the step's byte count comes from: a number is taken as it is,
// even 0 beside 62 received bytes, while nullopt leaves the report to add up what the exchanges
// received.
void Step(CReadReport& report, ReadStep step, std::vector<Exchange> exchanges, int result,
          std::optional<std::uint32_t> bytes)
{
    report.BeginStep(step);
    for (const Exchange& exchange : exchanges)
        report.OnExchange(microseconds(exchange.micros), exchange.received);
    report.EndStep(result, bytes);
}

TEST(ReadReport, TimingLinesFollowTheirStepsAndAddUpToTheCycle)
{
    CMemoryView view;
    CReadReport report;
    report.SetTimingLines(true);
    // The view is handed over here only; the later calls log to it without naming it, so it has to
    // outlive them.
    report.BeginRun(view, false);
    report.BeginCycle();
    Step(report, ReadStep::Authentication, {{1000, 10}, {2000, 10}, {3000, 42}}, 0, 0);
    // Appended after EndStep, yet expected before the step's timing line: the report holds that
    // line back until the next step or the end of the cycle.
    view.AppendLog("auth line");
    // 150 + 412150 µs are 412.3 ms, and 19364 bytes in that time make 46.97, printed as 47.0 kB/s,
    // with 1000 bytes to the kB. The cycle line adds 6.0 ms and 3 APDUs from the first step.
    Step(report, ReadStep::Dg2, {{150, 6}, {412150, 225}}, 0, 19364);
    view.AppendLog("DG2 line");
    report.EndCycle(false);

    ASSERT_EQ(view.Log().size(), 5u);
    EXPECT_EQ(view.Log()[0], "auth line");
    EXPECT_EQ(view.Log()[1], "timing: authentication 0 bytes, 3 APDUs, 6.0 ms, 0.0 kB/s\r\n");
    EXPECT_EQ(view.Log()[2], "DG2 line");
    EXPECT_EQ(view.Log()[3], "timing: EF.DG2 19364 bytes, 2 APDUs, 412.3 ms, 47.0 kB/s\r\n");
    EXPECT_EQ(view.Log()[4], "timing: cycle 19364 bytes, 5 APDUs, 418.3 ms\r\n");
}

TEST(ReadReport, WithoutTimingNothingIsLogged)
{
    CMemoryView view;
    CReadReport report;
    // Continuous, but no summary was asked for, so EndRun has to stay silent too. The cycle is
    // still recorded.
    report.BeginRun(view, true);
    report.BeginCycle();
    Step(report, ReadStep::Com, {{500, 30}}, 0, 26);
    report.EndCycle(false);
    report.EndRun();
    EXPECT_TRUE(view.Log().empty());
    ASSERT_EQ(report.Cycles().size(), 1u);
    EXPECT_EQ(report.Cycles()[0].apdus, 1);
}

TEST(ReadReport, IdentityRecordCountsTheDataBytesReceived)
{
    CMemoryView view;
    CReadReport report;
    report.BeginRun(view, false);
    report.BeginCycle();
    // Status words are not data: 2 of each response's bytes do not count.
    Step(report, ReadStep::IdentityRecord, {{100, 226}, {100, 100}, {100, 0}}, 0x6A82, std::nullopt);
    report.EndCycle(true);
    const std::vector<CycleTiming> cycles = report.Cycles();
    ASSERT_EQ(cycles.size(), 1u);
    // The empty third response must add 0: taking 2 status bytes from an unsigned 0 would wrap
    // round to a huge count.
    EXPECT_EQ(cycles[0].steps[0].bytes, 224u + 98u);
    EXPECT_EQ(cycles[0].failedStep, ReadStep::IdentityRecord);
}

// Cycles of the given times; failing ones end in the given step.
std::vector<CycleTiming> Cycles(std::vector<double> times, std::vector<ReadStep> failures = {})
{
    std::vector<CycleTiming> cycles;
    for (double ms : times) {
        CycleTiming cycle;
        cycle.ms = ms;
        cycles.push_back(cycle);
    }
    // The lists are paired by index and may differ in length: cycles past the last failure stay
    // successful, and surplus failures are ignored.
    for (std::size_t i = 0; i < failures.size() && i < cycles.size(); ++i) {
        // Set apart from failedStep, because ReadStep::None is a valid entry here: a cycle that
        // failed in no known step.
        cycles[i].failed = true;
        cycles[i].failedStep = failures[i];
    }
    return cycles;
}

struct SummaryCase {
    std::vector<double> times;
    const char* line;
};

TEST(ReadReport, SummaryGivesOrderStatistics)
{
    // Filled from 200 down to 10, so the order statistics come out right only if the times are
    // sorted first. The median is the mean of the 10th and 11th, (100 + 110) / 2 = 105.
    std::vector<double> twenty;
    for (int i = 20; i >= 1; --i)
        twenty.push_back(i * 10.0);
    const SummaryCase cases[] = {
        {{}, "summary: 0 cycles, 0 errors, min 0.0 ms, median 0.0 ms, p95 0.0 ms, max 0.0 ms\r\n"},
        {{5}, "summary: 1 cycles, 0 errors, min 5.0 ms, median 5.0 ms, p95 5.0 ms, max 5.0 ms\r\n"},
        {{30, 10, 20}, "summary: 3 cycles, 0 errors, min 10.0 ms, median 20.0 ms, p95 30.0 ms, max 30.0 ms\r\n"},
        {{40, 10, 20, 30}, "summary: 4 cycles, 0 errors, min 10.0 ms, median 25.0 ms, p95 40.0 ms, max 40.0 ms\r\n"},
        // Nearest rank: the 19th of 20.
        {twenty, "summary: 20 cycles, 0 errors, min 10.0 ms, median 105.0 ms, p95 190.0 ms, max 200.0 ms\r\n"},
    };
    for (const SummaryCase& c : cases)
        EXPECT_EQ(SummaryLine(Cycles(c.times)), c.line);
}

// The summary the lines and the JSON share: nearest rank is ceil(0.95 n)
// exactly (19.95 of 21 is the 20th, not the 19th), and no cycle has no times.
TEST(ReadReport, SummaryIsComputedOnceForEveryForm)
{
    struct Case {
        int count;   // cycles of 1, 2, ..., count ms, given in reverse
        double median, p95;
    };
    // An even count takes the mean of the middle two, so 2 cycles give 1.5. For p95, 0.95 * 2 =
    // 1.9 goes up to the 2nd, while 0.95 * 100 is exactly 95 and must not go up to the 96th.
    const Case cases[] = {{1, 1, 1}, {2, 1.5, 2}, {20, 10.5, 19}, {21, 11, 20}, {100, 50.5, 95}};
    for (const Case& c : cases) {
        std::vector<double> times;
        for (int ms = c.count; ms >= 1; --ms)
            times.push_back(ms);
        const RunSummary summary = SummarizeRun(Cycles(times));
        EXPECT_EQ(summary.cycles, c.count);
        EXPECT_TRUE(summary.timed);
        EXPECT_EQ(summary.minMs, 1) << c.count;
        EXPECT_EQ(summary.medianMs, c.median) << c.count;
        EXPECT_EQ(summary.p95Ms, c.p95) << c.count;
        EXPECT_EQ(summary.maxMs, c.count) << c.count;
        EXPECT_TRUE(summary.errorsByStep.empty());
    }
    // The timed flag tells a run without cycles from one whose times are really 0.
    EXPECT_FALSE(SummarizeRun({}).timed);
    // All three cycles fail, and the one without a step keeps its own entry under None, so the
    // counts by step still add up to errors.
    const RunSummary failed = SummarizeRun(Cycles({1, 2, 3}, {ReadStep::Dg2, ReadStep::None, ReadStep::Dg2}));
    EXPECT_EQ(failed.errors, 3);
    EXPECT_EQ(failed.errorsByStep, (std::map<ReadStep, int>{{ReadStep::None, 1}, {ReadStep::Dg2, 2}}));
}

TEST(ReadReport, ErrorsAreCountedByTheirFirstFailingStep)
{
    // Four failures for five times: the fifth cycle succeeds.
    const auto cycles = Cycles({1, 2, 3, 4, 5}, {ReadStep::Dg2, ReadStep::Authentication, ReadStep::Dg2, ReadStep::None});
    EXPECT_EQ(SummaryLine(cycles).substr(0, 30), "summary: 5 cycles, 4 errors, m");
    // Steps without errors are listed with 0, but "other", which counts the None failures, appears
    // only when there are some.
    EXPECT_EQ(ErrorsLine(cycles), "errors: authentication 1, EF.COM 0, DG1 0, DG11 0, DG2 2, DG12 0, DG15 0, "
                                  "EF.SOD 0, identity record 0, other 1\r\n");
    EXPECT_EQ(ErrorsLine(Cycles({1})), "errors: authentication 0, EF.COM 0, DG1 0, DG11 0, DG2 0, DG12 0, DG15 0, "
                                       "EF.SOD 0, identity record 0\r\n");
}

TEST(ReadReport, ContinuousRunEndsWithItsSummaryWhenAskedFor)
{
    for (const bool continuous : {false, true}) {
        CMemoryView view;
        CReadReport report;
        report.SetSummaryAtEnd(true);
        report.BeginRun(view, continuous);
        report.BeginCycle();
        // A nonzero result makes the step a failed one. The failed cycle's 100 µs still count in
        // the summary, as 0.1 ms.
        Step(report, ReadStep::Authentication, {{100, 2}}, 0x1201, 0);
        report.EndCycle(true);
        report.EndRun();
        // A single read prints no summary even though SetSummaryAtEnd asked for one.
        if (!continuous) {
            EXPECT_TRUE(view.Log().empty());
            continue;
        }
        ASSERT_EQ(view.Log().size(), 2u);
        EXPECT_EQ(view.Log()[0], "summary: 1 cycles, 1 errors, min 0.1 ms, median 0.1 ms, p95 0.1 ms, max 0.1 ms\r\n");
        EXPECT_EQ(view.Log()[1].substr(0, 26), "errors: authentication 1, ");
    }
}

TEST(ReadReport, ProgressNamesTheFileBeingRead)
{
    CMemoryView view;
    CReadReport report;
    std::vector<std::string> seen;
    report.SetProgress([&seen](const char* name, std::uint32_t done, std::uint32_t total) {
        seen.push_back(std::string(name) + " " + std::to_string(done) + "/" + std::to_string(total));
    });
    report.BeginRun(view, false);
    report.BeginCycle();
    // Called directly because Step has no place for progress calls between the begin and the end.
    // OnFileProgress gets only numbers, so the name passed to the callback comes from the step
    // opened here.
    report.BeginStep(ReadStep::Dg2);
    report.OnFileProgress(4, 500);
    report.OnFileProgress(227, 500);
    report.OnFileProgress(500, 500);
    report.EndStep(0, 500);
    EXPECT_EQ(seen, (std::vector<std::string>{"EF.DG2 4/500", "EF.DG2 227/500", "EF.DG2 500/500"}));
}

} // namespace
