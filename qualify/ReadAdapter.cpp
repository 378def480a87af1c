/*
 * Runs a batch of continuous reads on the view's worker and turns the report's cycle timings into
 * an outcome. The calling thread starts the worker, polls it to timestamp finished cycles and pass
 * on interrupts, joins it, and only then copies the timings and settles the end reason. The view's
 * log may already hold entries, so only those past the size noted at the start are returned.
 */
#include "qualify/ReadAdapter.h"

#include "reader/MemoryView.h"
#include "session/ReadReport.h"
#include "session/ReadSession.h"

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts the worker with SIGINT and SIGTERM blocked, so that only the
// caller's thread takes them and the worker's PC/SC calls are never cut.
bool StartReadWithSignalsBlocked(CMemoryView& view, ReadRequest request)
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigset_t previous;
    // A new thread inherits its creator's signal mask, so the block must come before StartRead;
    // the saved mask is put back whether or not the start succeeded.
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    const bool started = StartRead(view, std::move(request));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

} // namespace

SoakReadOutcome RunReadSoak(CMemoryView& view, const SoakReadRequest& request, const std::atomic<int>& interrupts,
                            const std::function<void(int)>& progress)
{
    SoakReadOutcome outcome;
    const std::size_t logStart = view.Log().size();
    const Clock::time_point start = Clock::now();
    CReadReport& report = ReadReportOf(view);
    report.SetSummaryAtEnd(false);
    report.SetProgress(nullptr);
    ReadRequest read;
    read.key = request.key;
    read.continuous = true;
    read.cycles = request.cycles;
    read.waitSeconds = request.waitSeconds;
    if (!StartReadWithSignalsBlocked(view, std::move(read))) {
        outcome.end = SoakReadOutcome::End::KeyRefused;
        const std::vector<std::string> log = view.Log();
        outcome.log.assign(log.begin() + static_cast<long>(logStart), log.end());
        return outcome;
    }
    ReadRunState& state = ReadRunStateOf(view);
    std::vector<double> cycleTimes;
    bool cancelled = false;
    while (IsReadWorkerRunning(view)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Catches up when several cycles finish between two polls: a count going from 3 to 5 adds
        // two nearly equal times and reports 4, then 5.
        while (static_cast<int>(cycleTimes.size()) < state.cycles) {
            cycleTimes.push_back(SecondsSince(start));
            if (progress)
                progress(static_cast<int>(cycleTimes.size()));
        }
        // The count can jump from 0 to 2 between polls, so cancel is tested first. It is sent
        // once; later polls fall through to the stop request.
        if (interrupts >= 2 && !cancelled) {
            cancelled = true;
            RequestCancelReadWorker(view);
        } else if (interrupts >= 1) {
            RequestStopReadWorker(view);
        }
    }
    JoinReadWorker(view);
    if (state.timedOut)
        outcome.end = SoakReadOutcome::End::NoCard;
    const std::vector<CycleTiming> cycles = report.Cycles();
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        const CycleTiming& timing = cycles[i];
        SoakReadCycle cycle;
        // A cycle that finishes after the last poll has a timing but no recorded time, so it gets
        // the time now, after the join.
        cycle.atSeconds = i < cycleTimes.size() ? cycleTimes[i] : SecondsSince(start);
        cycle.ms = timing.ms;
        cycle.bytes = timing.bytes;
        cycle.apdus = timing.apdus;
        cycle.failed = timing.failed;
        if (timing.failed)
            cycle.failedStep = timing.failedStep == ReadStep::None ? "other" : ReadStepErrorName(timing.failedStep);
        outcome.cycles.push_back(cycle);
    }
    // With 10 cycles requested and 7 recorded, an interrupt replaces even NoCard; once all 10 are
    // recorded, it changes nothing.
    if (interrupts > 0 && static_cast<int>(cycles.size()) < request.cycles)
        outcome.end = SoakReadOutcome::End::Interrupted;
    else if (cycles.empty() && outcome.end == SoakReadOutcome::End::Done)
        outcome.end = SoakReadOutcome::End::NotStarted;
    const std::vector<std::string> log = view.Log();
    outcome.log.assign(log.begin() + static_cast<long>(logStart), log.end());
    return outcome;
}
