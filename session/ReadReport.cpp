/*
 * Times a read run at three levels, steps inside cycles inside the run, and turns the numbers into
 * timing, summary and error lines. BeginRun resets the data, then each cycle goes through
 * BeginCycle, pairs of BeginStep and EndStep, and EndCycle, and EndRun closes the run. Between
 * these calls OnExchange adds each card exchange to the cycle and to the open step. Finished lines
 * collect in m_strPending until LogPending hands them out at the next BeginStep or at EndCycle.
 * m_lock guards the members, and the file sink, the pane and the progress callback are called only
 * after it is released.
 */
#include "session/ReadReport.h"

#include "mrtd/DataGroups.h"
#include "platform/FormatText.h"
#include "reader/KovalenView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

struct StepNames {
    ReadStep step;
    unsigned short fileId;   // 0: not a file
    const char* timingName;
    const char* errorName;
};

// Row order is the order of the errors line. The first row has to be one that is always counted,
// because ErrorsLine leaves out the comma for that row alone.
constexpr StepNames kSteps[] = {
    {ReadStep::Authentication, 0, "authentication", "authentication"},
    {ReadStep::Com, FID_COM, "EF.COM", "EF.COM"},
    {ReadStep::Dg1, FID_DG1, "EF.DG1", "DG1"},
    {ReadStep::Dg11, FID_DG11, "EF.DG11", "DG11"},
    {ReadStep::Dg2, FID_DG2, "EF.DG2", "DG2"},
    {ReadStep::Dg12, FID_DG12, "EF.DG12", "DG12"},
    {ReadStep::Dg15, FID_DG15, "EF.DG15", "DG15"},
    {ReadStep::Sod, FID_SOD, "EF.SOD", "EF.SOD"},
    {ReadStep::IdentityRecord, 0, "identity record", "identity record"},
    {ReadStep::Dg14, FID_DG14, "EF.DG14", "DG14"},
    {ReadStep::ChipAuthentication, 0, "chip authentication", "chip authentication"},
    {ReadStep::TerminalAuthentication, 0, "terminal authentication", "terminal authentication"},
    {ReadStep::Dg3, FID_DG3, "EF.DG3", "DG3"},
    {ReadStep::Dg4, FID_DG4, "EF.DG4", "DG4"},
    {ReadStep::ActiveAuthentication, 0, "active authentication", "active authentication"},
    {ReadStep::Verification, 0, "verification", "verification"},
};

const StepNames* NamesOf(ReadStep step)
{
    for (const StepNames& names : kSteps) {
        if (names.step == step)
            return &names;
    }
    // ReadStep::None has no row, so the name functions fall back to "other" for it.
    return nullptr;
}

double Milliseconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The value at rank ceil(p * n) of the sorted values (1-based).
double NearestRank(const std::vector<double>& sorted, double p)
{
    // With 30 values and p 0.95 the rank is ceil(28.5) = 29, so index 28 is returned. The values
    // must not be empty, as the clamp needs an upper bound of at least 1.
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double Median(const std::vector<double>& sorted)
{
    // Needs sorted, non-empty values: for n = 0 the index n / 2 - 1 would wrap around. For 10, 20,
    // 30, 40 the result is (20 + 30) / 2 = 25.
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

} // namespace

const char* ReadStepTimingName(ReadStep step)
{
    const StepNames* names = NamesOf(step);
    return names ? names->timingName : "other";
}

const char* ReadStepErrorName(ReadStep step)
{
    const StepNames* names = NamesOf(step);
    return names ? names->errorName : "other";
}

bool ReadStepAlwaysCounted(ReadStep step)
{
    // Rests on the declaration order of ReadStep: a step placed between these two shows in the
    // errors line even with a count of 0.
    return step >= ReadStep::Authentication && step <= ReadStep::IdentityRecord;
}

ReadStep ReadStepOfFile(unsigned short fileId)
{
    for (const StepNames& names : kSteps) {
        // The test for 0 keeps an identifier of 0 from matching the first row that is not a file.
        if (names.fileId != 0 && names.fileId == fileId)
            return names.step;
    }
    return ReadStep::None;
}

std::string TimingLine(const StepTiming& step)
{
    // Bytes per millisecond are kilobytes (1000 bytes) per second.
    const double rate = step.ms > 0 ? step.bytes / step.ms : 0;
    // For example, 20000 bytes in 400 ms give 50.0 kB/s. A step without a timed exchange has 0 ms
    // and shows a rate of 0 instead of dividing by it.
    return FormatText("timing: %s %u bytes, %d APDUs, %.1f ms, %.1f kB/s\r\n", ReadStepTimingName(step.step),
                      static_cast<unsigned>(step.bytes), step.apdus, step.ms, rate);
}

std::string CycleTimingLine(const CycleTiming& cycle)
{
    return FormatText("timing: cycle %u bytes, %d APDUs, %.1f ms\r\n", static_cast<unsigned>(cycle.bytes),
                      cycle.apdus, cycle.ms);
}

RunSummary SummarizeRun(const std::vector<CycleTiming>& cycles)
{
    RunSummary summary;
    std::vector<double> times;
    for (const CycleTiming& cycle : cycles) {
        // Failed cycles count in the times too, so a cycle broken off early can set the minimum.
        times.push_back(cycle.ms);
        if (cycle.failed) {
            summary.errors += 1;
            summary.errorsByStep[cycle.failedStep] += 1;
        }
    }
    summary.cycles = static_cast<int>(cycles.size());
    // Median and NearestRank cannot take an empty list, so a run without cycles leaves here with
    // only its counts set.
    if (times.empty())
        return summary;
    std::sort(times.begin(), times.end());
    summary.timed = true;
    summary.minMs = times.front();
    summary.medianMs = Median(times);
    summary.p95Ms = NearestRank(times, 0.95);
    summary.maxMs = times.back();
    return summary;
}

std::string SummaryLine(const RunSummary& summary)
{
    return FormatText("summary: %d cycles, %d errors, min %.1f ms, median %.1f ms, p95 %.1f ms, max %.1f ms\r\n",
                      summary.cycles, summary.errors, summary.minMs, summary.medianMs, summary.p95Ms, summary.maxMs);
}

std::string ErrorsLine(const RunSummary& summary)
{
    auto count = [&summary](ReadStep step) {
        const auto found = summary.errorsByStep.find(step);
        return found == summary.errorsByStep.end() ? 0 : found->second;
    };
    std::string text = "errors: ";
    for (const StepNames& names : kSteps) {
        // The later steps, such as chip authentication, appear only when a cycle failed in them.
        if (!ReadStepAlwaysCounted(names.step) && count(names.step) == 0)
            continue;
        if (names.step != kSteps[0].step)
            text += ", ";
        text += FormatText("%s %d", names.errorName, count(names.step));
    }
    // Failures with no step to blame have no row in the table and would otherwise be missing from
    // the line.
    if (count(ReadStep::None) > 0)
        text += FormatText(", other %d", count(ReadStep::None));
    return text + "\r\n";
}

void CReadReport::SetTimingLines(bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bTiming = on;
}

bool CReadReport::TimingLines() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bTiming;
}

void CReadReport::SetSummaryAtEnd(bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bSummaryAtEnd = on;
}

void CReadReport::SetFileSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_fileSink = std::move(sink);
}

bool CReadReport::ContinuousRun() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bContinuous;
}

void CReadReport::SetProgress(ReadProgress progress)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_progress = std::move(progress);
}

void CReadReport::BeginRun(CKovalenView& view, bool continuous)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The view must outlive the run: the pointer is used for the pane until EndRun clears it.
    m_pView = &view;
    m_strPending.clear();
    m_bContinuous = continuous;
    m_cycles.clear();
    m_cycle = {};
    m_bInStep = false;
}

void CReadReport::BeginCycle()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cycle = {};
    m_bInStep = false;
}

void CReadReport::LogPending()
{
    std::string text;
    CKovalenView* view = nullptr;
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The swap empties the pending text under the lock, so each line goes out once. Sink and
        // view are called after the lock is released, as a call back into the report from there
        // would block on m_lock.
        text.swap(m_strPending);
        view = m_pView;
        sink = m_fileSink;
    }
    if (sink && !text.empty())
        sink(text);
    // One append per line, as the pane's line-end rule expects.
    for (std::size_t at = 0; view != nullptr && at < text.size();) {
        // Each text added to m_strPending has to end in "\r\n". Without one, find gives npos, and
        // npos + 2 wraps around to 1.
        const std::size_t end = text.find("\r\n", at) + 2;
        view->AppendLog(text.substr(at, end - at).c_str());
        at = end;
    }
}

void CReadReport::BeginStep(ReadStep step)
{
    // Comes before the lock because LogPending takes m_lock itself, and a std::mutex cannot be
    // locked twice by one thread.
    LogPending();
    std::lock_guard<std::mutex> guard(m_lock);
    m_step = {};
    m_step.step = step;
    m_nDataBytes = 0;
    m_bInStep = true;
}

void CReadReport::EndStep(int result, std::optional<std::uint32_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An EndStep without an open step is ignored, so no step enters the cycle twice.
    if (!m_bInStep)
        return;
    m_step.result = result;
    // A given count wins even when it is 0; only an absent one is replaced by the data bytes
    // OnExchange counted during the step.
    m_step.bytes = bytes ? *bytes : m_nDataBytes;
    m_cycle.steps.push_back(m_step);
    m_cycle.bytes += m_step.bytes;
    m_bInStep = false;
    if (m_bTiming)
        m_strPending += TimingLine(m_step);
}

void CReadReport::EndCycle(bool failed, bool verdictFailed)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A step still open is dropped here, since only EndStep adds to the cycle's steps. A
        // failing step must therefore be ended first to be named as the failed one.
        m_bInStep = false;
        m_cycle.failed = failed;
        // The step that ended the flow is the last one begun.
        if (failed && verdictFailed)
            m_cycle.failedStep = ReadStep::Verification;
        else if (failed && !m_cycle.steps.empty())
            m_cycle.failedStep = m_cycle.steps.back().step;
        m_cycles.push_back(m_cycle);
        if (m_bTiming)
            m_strPending += CycleTimingLine(m_cycle);
    }
    LogPending();
    ClearProgress();
}

// A file left unfinished (a card pulled, a failed step) leaves no progress
// shown: done equal to total says no file is being read.
void CReadReport::ClearProgress()
{
    ReadProgress progress;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        progress = m_progress;
    }
    if (progress)
        progress("", 0, 0);
}

void CReadReport::EndRun()
{
    ClearProgress();
    std::vector<CycleTiming> cycles;
    CKovalenView* view = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        view = m_pView;
        // Cleared even when no summary follows, so a second EndRun writes nothing.
        m_pView = nullptr;
        if (!m_bContinuous || !m_bSummaryAtEnd || view == nullptr)
            return;
        cycles = m_cycles;
    }
    const RunSummary summary = SummarizeRun(cycles);
    view->AppendLog(SummaryLine(summary).c_str());
    view->AppendLog(ErrorsLine(summary).c_str());
}

void CReadReport::OnExchange(std::chrono::steady_clock::duration elapsed, unsigned long received)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const double ms = Milliseconds(elapsed);
    m_cycle.apdus += 1;
    // Only time spent in exchanges is added, so a cycle's time leaves out any pauses between them.
    m_cycle.ms += ms;
    if (m_bInStep) {
        m_step.apdus += 1;
        m_step.ms += ms;
        // The last two bytes of a card's response are its status word, not data: 258 received
        // bytes count as 256, and fewer than 2 count as 0.
        m_nDataBytes += received >= 2 ? static_cast<std::uint32_t>(received - 2) : 0;
    }
}

void CReadReport::OnFileProgress(std::uint32_t done, std::uint32_t total)
{
    ReadProgress progress;
    ReadStep step;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        progress = m_progress;
        step = m_step.step;
    }
    if (progress)
        progress(ReadStepTimingName(step), done, total);
}

void CReadReport::OnNote(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Notes are dropped while timing lines are off; otherwise they wait with the step lines and
    // keep their order.
    if (m_bTiming)
        m_strPending += "timing: " + text + "\r\n";
}

std::vector<CycleTiming> CReadReport::Cycles() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy, which stays valid while a running worker adds cycles. The list is kept after
    // EndRun until the next BeginRun.
    return m_cycles;
}

CReadReport& ReadReportOf(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    return shared.SessionPart(shared.m_pReport);
}
