// What a read run measured, beside its log lines: the exchange time,
// bytes and APDUs of each step of a cycle (timing lines), the cycles' times
// and first failing steps (the run summary), and the progress of the file
// being read. The worker tells it where a step begins and ends; the card
// session tells it of every transmit.
#pragma once

#include "mrtd/ExchangeObserver.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CKovalenView;

// The steps of a cycle, in reading order. Those after IdentityRecord belong
// to document verification: DG14 (read for it), chip authentication,
// terminal authentication with DG3 and DG4, active authentication, and
// Verification, no step of its own but where a cycle whose verdict failed
// is counted.
enum class ReadStep : int {
    Authentication, Com, Dg1, Dg11, Dg2, Dg12, Dg15, Sod, IdentityRecord,
    Dg14, ChipAuthentication, TerminalAuthentication, Dg3, Dg4, ActiveAuthentication, Verification, Count,
    None = -1,   // a cycle that failed outside every step (an unsupported card)
};
// Steps the errors line names even when no cycle failed in them.
bool ReadStepAlwaysCounted(ReadStep step);

// "EF.DG2" as the log names the file; "authentication", "identity record".
const char* ReadStepTimingName(ReadStep step);
// "DG2" as the errors line names the step.
const char* ReadStepErrorName(ReadStep step);
// The step that reads the elementary file, or None.
ReadStep ReadStepOfFile(unsigned short fileId);

struct StepTiming {
    ReadStep step = ReadStep::None;
    std::uint32_t bytes = 0;   // file length, or data bytes received
    int apdus = 0;
    double ms = 0;             // time inside the transmits
    int result = 0;            // the step's result as the read reported it
};

struct CycleTiming {
    std::vector<StepTiming> steps;
    std::uint32_t bytes = 0;
    int apdus = 0;
    double ms = 0;
    bool failed = false;
    ReadStep failedStep = ReadStep::None;
};

// "timing: EF.DG2 19364 bytes, 89 APDUs, 412.3 ms, 47.0 kB/s"
std::string TimingLine(const StepTiming& step);
// "timing: cycle 20123 bytes, 111 APDUs, 678.6 ms"
std::string CycleTimingLine(const CycleTiming& cycle);
// The run summary, computed once from the cycles: their count, the failed
// ones, the order statistics of their exchange times (median of the middle
// two for an even count, p95 by nearest rank) and the failed cycles counted
// by their first failing step.
struct RunSummary {
    int cycles = 0;
    int errors = 0;
    bool timed = false;   // the times below hold (there was a cycle)
    double minMs = 0;
    double medianMs = 0;
    double p95Ms = 0;
    double maxMs = 0;
    std::map<ReadStep, int> errorsByStep;   // steps with a failed cycle only
};
RunSummary SummarizeRun(const std::vector<CycleTiming>& cycles);

// "summary: N cycles, E errors, min X ms, median Y ms, p95 Z ms, max W ms"
// (all times 0.0 without a cycle).
std::string SummaryLine(const RunSummary& summary);
// "errors: authentication 0, EF.COM 0, DG1 0, ..., identity record 0", with
// ", DG14 N", ", chip authentication N", ", terminal authentication N",
// ", DG3 N", ", DG4 N", ", active authentication N", ", verification N" and
// ", other N" when cycles failed there.
std::string ErrorsLine(const RunSummary& summary);
inline std::string SummaryLine(const std::vector<CycleTiming>& cycles) { return SummaryLine(SummarizeRun(cycles)); }
inline std::string ErrorsLine(const std::vector<CycleTiming>& cycles) { return ErrorsLine(SummarizeRun(cycles)); }

// Progress of the file being read: its log name, bytes done, bytes in all.
using ReadProgress = std::function<void(const char* name, std::uint32_t done, std::uint32_t total)>;

class CReadReport final : public CExchangeObserver {
public:
    // Options, set before a run starts.
    void SetTimingLines(bool on);              // log the timing lines in the log pane
    bool TimingLines() const;
    void SetSummaryAtEnd(bool on);             // a continuous run ends with its summary lines
    void SetProgress(ReadProgress progress);
    // Where the timing lines go besides the log pane: the working log. Set
    // by the worker for its run; the lines arrive on the worker's thread.
    void SetFileSink(std::function<void(const std::string&)> sink);
    bool ContinuousRun() const;

    // The worker's calls. A step's timing line is logged when the next
    // step begins or the cycle ends, so it follows the step's own lines.
    void BeginRun(CKovalenView& view, bool continuous);
    void BeginCycle();
    void BeginStep(ReadStep step);
    // bytes: the file length; without it the data bytes received count.
    void EndStep(int result, std::optional<std::uint32_t> bytes = std::nullopt);
    // Logs the cycle's last timing lines (when asked for) and records it.
    // A failed cycle is counted under the last step begun, or under
    // Verification when only its verdict failed.
    void EndCycle(bool failed, bool verdictFailed = false);
    // Logs the summary lines when the run was continuous and they are asked for.
    void EndRun();

    void OnExchange(std::chrono::steady_clock::duration elapsed, unsigned long received) override;
    void OnFileProgress(std::uint32_t done, std::uint32_t total) override;
    // "timing: <text>" among the timing lines, when they are asked for.
    void OnNote(const std::string& text) override;

    // The cycles of the last (or running) run.
    std::vector<CycleTiming> Cycles() const;

private:
    void LogPending();
    void ClearProgress();
    mutable std::mutex m_lock;
    bool m_bTiming = false;
    bool m_bSummaryAtEnd = false;
    bool m_bContinuous = false;
    std::function<void(const std::string&)> m_fileSink;
    ReadProgress m_progress;
    CKovalenView* m_pView = nullptr;
    std::string m_strPending;   // the timing line of the step that ended last
    CycleTiming m_cycle;
    StepTiming m_step;
    bool m_bInStep = false;
    std::uint32_t m_nDataBytes = 0;
    std::vector<CycleTiming> m_cycles;
};

// The report of the worker that belongs to this window.
CReadReport& ReadReportOf(CKovalenView& view);
