// kovalen-cli read: button 1006 without the dialog. The same worker runs;
// this thread watches it, bounds the wait for a card and the number of
// cycles, and stops it on SIGINT or SIGTERM (a second one cancels the
// running cycle).
#include "cli/CliError.h"
#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/JsonReport.h"
#include "cli/ReadProgressLine.h"

#include "mrtd/EacTerminal.h"
#include "mrtd/FaceBitmap.h"
#include "reader/ControlIds.h"
#include "reader/ReaderSession.h"
#include "reader/StatusNames.h"
#include "session/ReadReport.h"
#include "session/ReadSession.h"
#include "verify/CscaStore.h"

#include <chrono>
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupts = 0;   // SIGINT and SIGTERM received

void OnInterrupt(int)
{
    if (g_interrupts < 2)
        g_interrupts = g_interrupts + 1;
}

// The first SIGINT or SIGTERM stops the read after its running cycle; a
// second one cancels that cycle (on a card that answers slowly it could
// last minutes). Either way the working log gets its final name. Only this
// thread takes them: the worker starts with them blocked and its PC/SC calls
// are never interrupted.
void CatchInterrupts(sigset_t* interrupts)
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigemptyset(interrupts);
    sigaddset(interrupts, SIGINT);
    sigaddset(interrupts, SIGTERM);
}

// Waits for the worker to end. True when it waited longer than waitSeconds
// for a card (0: no bound) and was stopped for that.
bool WatchWorker(CCliView& view, int cycles, double waitSeconds)
{
    using Clock = std::chrono::steady_clock;
    ReadRunState& state = ReadRunStateOf(view);
    const auto bound = std::chrono::duration<double>(waitSeconds);
    bool waiting = false;
    bool timedOut = false;
    bool cancelled = false;
    Clock::time_point waitingSince;
    while (IsReadWorkerRunning(view)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (g_interrupts >= 2 && !cancelled) {
            cancelled = true;
            RequestCancelReadWorker(view);
        } else if (g_interrupts == 1 || (cycles > 0 && state.cycles >= cycles))
            RequestStopReadWorker(view);
        const bool nowWaiting = state.phase == ReadPhase::WaitingForCard;
        if (nowWaiting && !waiting)
            waitingSince = Clock::now();
        waiting = nowWaiting;
        if (waiting && waitSeconds > 0 && !timedOut && Clock::now() - waitingSince > bound) {
            timedOut = true;
            RequestStopReadWorker(view);
        }
    }
    JoinReadWorker(view);
    return timedOut;
}

// Verification settings for the worker; false (a usage error, in *error)
// when the EAC folder holds no terminal or the CSCA path no certificate.
// The lines are printed at the end, not logged.
bool PrepareVerification(CCliView& view, const ReadVerifyOptions& verify, CliError* error)
{
    ReadRunState& state = ReadRunStateOf(view);
    std::lock_guard<std::mutex> guard(state.verifyLock);
    state.verify = {verify.enable, verify.cscaPath, verify.eacDir, false};
    state.verifyLines.clear();
    if (verify.enable && !verify.eacDir.empty()) {
        EacTerminal terminal;
        if (LoadEacTerminal(verify.eacDir, &terminal) != EacFolderStatus::Loaded) {
            *error = UsageError("--eac-dir", "--eac-dir: no terminal certificate and key in " + verify.eacDir);
            return false;
        }
    }
    if (!verify.enable || verify.cscaPath.empty())
        return true;
    CCscaStore csca;
    std::string reason;
    if (csca.Load(verify.cscaPath, &reason))
        return true;
    *error = UsageError("--csca", "--csca: " + reason);
    return false;
}

std::vector<std::string> VerificationLines(CCliView& view)
{
    ReadRunState& state = ReadRunStateOf(view);
    std::lock_guard<std::mutex> guard(state.verifyLock);
    return state.verifyLines;
}

// Why the working log could not be made: the folder the read writes it in.
std::string WorkingLogFault()
{
    std::error_code ignored;
    const std::string folder = (std::filesystem::current_path(ignored) / "Logs").string();
    if (!std::filesystem::is_directory(folder, ignored))
        return "cannot create the working log: the folder " + folder + " does not exist (mkdir Logs)";
    if (access(folder.c_str(), W_OK) != 0)
        return "cannot create the working log in " + folder + ": " + std::strerror(errno);
    return "cannot create the working log " + folder + "/PassportData.tmp";
}

// The first failed cycle's step and result, in words.
std::string FirstFailure(const std::vector<CycleTiming>& cycles)
{
    for (const CycleTiming& cycle : cycles) {
        if (!cycle.failed)
            continue;
        std::string text = std::string("first in ") + ReadStepErrorName(cycle.failedStep);
        for (const StepTiming& step : cycle.steps) {
            if (step.step != cycle.failedStep || step.result == 0 || step.result == 0x9000)
                continue;
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(step.result));
            const std::string meaning = ResultCodeMeaning(step.result);
            text += std::string(": ") + hex + (meaning.empty() ? "" : " (" + meaning + ")");
            break;
        }
        return text;
    }
    return {};
}

// The outcome of a run that started, and its error when it is not a
// success: 2 without a card in time (or no Logs/ folder, or no service),
// 1 when a cycle failed, 130 when Ctrl-C ended a run that was not a
// continuous one with cycles behind it (there Ctrl-C is the usual end and
// the cycles tell the outcome).
CliError RunOutcome(CCliView& view, bool timedOut, bool continuous, double waitSeconds)
{
    const ReadRunState& state = ReadRunStateOf(view);
    CliError error;
    error.status = 0;
    const long lastCode = view.LastPcscError();
    if (g_interrupts > 0 && (!continuous || state.cycles == 0)) {
        error.status = kExitInterrupted;
        error.kind = "interrupted";
        error.message = "interrupted (Ctrl-C) after " + std::to_string(state.cycles.load()) + " cycles";
    } else if (timedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", waitSeconds);
        error.status = kExitUsage;
        error.kind = "timeout";
        error.message = std::string("no card came within ") + seconds + " s on \"" +
                        view.Shared().ReaderSnapshot().second + "\"";
        if (lastCode != 0)
            error.pcscCode = lastCode;
    } else if (state.cycles == 0) {
        error.status = kExitUsage;
        if (lastCode != 0 && IsContextLost(lastCode)) {
            error = ServiceError(lastCode);
        } else {
            error.kind = "file";
            error.message = WorkingLogFault();
        }
    } else if (state.errors > 0) {
        error.status = kExitFailure;
        error.kind = "card";
        const std::vector<CycleTiming> cycles = ReadReportOf(view).Cycles();
        error.message = std::to_string(state.errors.load()) + " of " + std::to_string(state.cycles.load()) +
                        " cycles failed";
        const std::string first = FirstFailure(cycles);
        if (!first.empty())
            error.message += ", " + first;
    }
    return error;
}

void PrintJsonResult(CCliView& view, const CliError& error, bool verified)
{
    const int status = error.status;
    nlohmann::json object = CommandJson(view, "read", status);
    if (status != 0)
        object["error"] = ErrorJson(error);
    AddReadJson(&object, view, ReadReportOf(view).Cycles());
    if (verified)
        AddVerificationJson(&object, VerificationLines(view));
    PrintJson(object);
}

} // namespace

int CmdRead(CCliView& view, const std::string& mrz, const std::string& access, bool continuous,
            int cycles, double waitSeconds, const CliOptions& options, const ReadVerifyOptions& verify,
            const std::string& readSize)
{
    // Standard output carries the log text only.
    SetBmpInfoStream(stderr);
    if (CliError error; !PrepareVerification(view, verify, &error))
        return ReportCliError("read", view.Shared().ReaderSnapshot().second, options.json, error);
    // A single read waits for one card: its waiting line is said once. A
    // continuous read on a pipe or file keeps the pane's record of every
    // attempt; on a terminal it is the live line.
    view.CollapseWaitingLines(!continuous || isatty(fileno(stdout)) == 1);
    view.CaptureLog(options.json);
    CReadReport& report = ReadReportOf(view);
    report.SetTimingLines(options.timing);
    report.SetSummaryAtEnd(false);   // printed below, after the document
    CReadProgressLine progress(stderr);
    if (progress.Enabled())
        report.SetProgress(progress.Callback());
    sigset_t interrupts;
    CatchInterrupts(&interrupts);
    view.SetItemText(IDC_MRZ, mrz);
    view.Shared().SetAccessOverride(access);
    view.Shared().SetReadSizeOverride(readSize);
    view.SetItemText(IDC_READ, "读取");
    view.SetChecked(IDC_CONTINUOUS, continuous);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    OnBnClickedRead(view);
    pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
    if (!view.Shared().m_hThread.joinable()) {
        // The key was refused ("机读码错误").
        CliError refused = UsageError("--mrz", "the key is neither an MRZ key (24 characters), an MRZ line "
                                               "(30 or 44) nor a Card Access Number (6 digits)");
        PrintCliError("read", refused);
        if (options.json)
            PrintJsonResult(view, refused, false);
        return kExitUsage;
    }
    const bool timedOut = WatchWorker(view, continuous ? cycles : 0, waitSeconds);
    report.SetProgress(nullptr);
    progress.Clear();
    view.CollapseWaitingLines(false);
    const CliError outcome = RunOutcome(view, timedOut, continuous, waitSeconds);
    const int status = outcome.status;
    if (status != 0)
        PrintCliError("read", outcome);
    if (options.json) {
        PrintJsonResult(view, outcome, verify.enable);
        return status;
    }
    view.PrintDocument("document");
    view.PrintLines(VerificationLines(view));
    view.PrintPictures();
    if (continuous) {
        const std::vector<CycleTiming> measured = report.Cycles();
        view.AppendLog(SummaryLine(measured).c_str());
        view.AppendLog(ErrorsLine(measured).c_str());
    }
    return status;
}
