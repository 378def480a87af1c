// kovalen-cli read: the options as one read request, run by the same worker
// as button 1006's (which bounds the wait for a card and the number of
// cycles); this command stops it on SIGINT or SIGTERM (a second one cancels
// the running cycle) and prints what the run produced.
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

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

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
// last minutes). Either way the working log gets its final name. While the
// worker runs they are blocked, and the watch's own thread takes them: the
// worker's PC/SC calls are never interrupted. Those that come after it
// only count.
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

// Waits for the worker to end while a thread of its own takes SIGINT and
// SIGTERM (blocked in this thread and the worker, interrupts): the first
// stops the read after its running cycle, a second cancels that cycle.
void WatchWorker(CCliView& view, const sigset_t& interrupts)
{
    std::atomic<bool> ended{false};
    std::thread taker([&view, &interrupts, &ended] {
        int signal = 0;
        while (sigwait(&interrupts, &signal) == 0 && !ended) {
            OnInterrupt(signal);
            if (g_interrupts >= 2)
                RequestCancelReadWorker(view);
            else
                RequestStopReadWorker(view);
        }
    });
    JoinReadWorker(view);
    ended = true;
    pthread_kill(taker.native_handle(), SIGTERM);   // wakes the taker, which ends
    taker.join();
}

// Verification settings for the request; false (a usage error, in *error)
// when the EAC folder holds no terminal or the CSCA path no certificate.
// The lines are printed at the end, not logged.
bool PrepareVerification(ReadVerifySettings* verify, CliError* error)
{
    verify->toLogPane = false;
    const ReadVerifySettings& settings = *verify;
    if (settings.enable && !settings.eacDir.empty()) {
        EacTerminal terminal;
        if (LoadEacTerminal(settings.eacDir, &terminal) != EacFolderStatus::Loaded) {
            *error = UsageError("--eac-dir", "--eac-dir: no terminal certificate and key in " + settings.eacDir);
            return false;
        }
    }
    if (!settings.enable || settings.cscaPath.empty())
        return true;
    CCscaStore csca;
    std::string reason;
    if (csca.Load(settings.cscaPath, &reason))
        return true;
    *error = UsageError("--csca", "--csca: " + reason);
    return false;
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
CliError RunOutcome(CCliView& view, const ReadResult& result, bool continuous, double waitSeconds)
{
    const ReadRunState& state = ReadRunStateOf(view);
    const bool timedOut = state.timedOut;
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
        error.message = std::to_string(state.errors.load()) + " of " + std::to_string(state.cycles.load()) +
                        " cycles failed";
        const std::string first = FirstFailure(result.cycles);
        if (!first.empty())
            error.message += ", " + first;
    }
    return error;
}

void PrintJsonResult(CCliView& view, const CliError& error, bool verified, const ReadResult& result)
{
    const int status = error.status;
    nlohmann::json object = CommandJson(view, "read", status);
    if (status != 0)
        object["error"] = ErrorJson(error);
    AddReadJson(&object, view, result);
    if (verified)
        AddVerificationJson(&object, result.verification);
    PrintJson(object);
}

} // namespace

int CmdRead(CCliView& view, ReadRequest request, const CliOptions& options)
{
    // Standard output carries the log text only.
    SetBmpInfoStream(stderr);
    const bool continuous = request.continuous;
    const bool verified = request.verify.enable;
    if (CliError error; !PrepareVerification(&request.verify, &error))
        return ReportCliError("read", view.Shared().ReaderSnapshot().second, options.json, error);
    if (!continuous)
        request.cycles = 0;
    request.timingLines = options.timing;
    // A single read waits for one card: its waiting line is said once. A
    // continuous read on a pipe or file keeps the pane's record of every
    // attempt; on a terminal it is the live line.
    view.CollapseWaitingLines(!continuous || isatty(fileno(stdout)) == 1);
    view.CaptureLog(options.json);
    CReadReport& report = ReadReportOf(view);
    report.SetSummaryAtEnd(false);   // printed below, after the document
    CReadProgressLine progress(stderr);
    if (progress.Enabled())
        report.SetProgress(progress.Callback());
    sigset_t interrupts;
    CatchInterrupts(&interrupts);
    const double waitSeconds = request.waitSeconds;
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    if (!StartRead(view, std::move(request))) {
        pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
        // The key was refused ("机读码错误").
        CliError refused = UsageError("--mrz", "the key is neither an MRZ key (24 characters), an MRZ line "
                                               "(30 or 44) nor a Card Access Number (6 digits)");
        PrintCliError("read", refused);
        if (options.json)
            PrintJsonResult(view, refused, false, ReadResultOf(view));
        return kExitUsage;
    }
    WatchWorker(view, interrupts);
    pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
    report.SetProgress(nullptr);
    progress.Clear();
    view.CollapseWaitingLines(false);
    const ReadResult result = ReadResultOf(view);
    const CliError outcome = RunOutcome(view, result, continuous, waitSeconds);
    const int status = outcome.status;
    if (status != 0)
        PrintCliError("read", outcome);
    if (options.json) {
        PrintJsonResult(view, outcome, verified, result);
        return status;
    }
    view.PrintDocument("document");
    view.PrintLines(result.verification ? VerifyReportLines(*result.verification) : std::vector<std::string>());
    view.PrintPictures();
    if (continuous) {
        view.AppendLog(SummaryLine(result.summary).c_str());
        view.AppendLog(ErrorsLine(result.summary).c_str());
    }
    return status;
}
