// kovalen-cli read: button 1006 without the dialog. The same worker runs;
// this thread watches it, bounds the wait for a card and the number of
// cycles, and stops it on SIGINT or SIGTERM (a second one cancels the
// running cycle).
#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/JsonReport.h"
#include "cli/ReadProgressLine.h"

#include "mrtd/EacTerminal.h"
#include "mrtd/FaceBitmap.h"
#include "reader/ControlIds.h"
#include "session/ReadReport.h"
#include "session/ReadSession.h"
#include "verify/CscaStore.h"

#include <chrono>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <thread>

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

// Verification settings for the worker; false (usage error) when the CSCA
// path holds no certificate. The lines are printed at the end, not logged.
bool PrepareVerification(CCliView& view, const ReadVerifyOptions& verify)
{
    ReadRunState& state = ReadRunStateOf(view);
    std::lock_guard<std::mutex> guard(state.verifyLock);
    state.verify = {verify.enable, verify.cscaPath, verify.eacDir, false};
    state.verifyLines.clear();
    if (verify.enable && !verify.eacDir.empty()) {
        EacTerminal terminal;
        if (LoadEacTerminal(verify.eacDir, &terminal) != EacFolderStatus::Loaded) {
            std::fprintf(stderr, "kovalen-cli: --eac-dir: no terminal certificate and key in %s\n",
                         verify.eacDir.c_str());
            return false;
        }
    }
    if (!verify.enable || verify.cscaPath.empty())
        return true;
    CCscaStore csca;
    std::string error;
    if (csca.Load(verify.cscaPath, &error))
        return true;
    std::fprintf(stderr, "kovalen-cli: --csca: %s\n", error.c_str());
    return false;
}

std::vector<std::string> VerificationLines(CCliView& view)
{
    ReadRunState& state = ReadRunStateOf(view);
    std::lock_guard<std::mutex> guard(state.verifyLock);
    return state.verifyLines;
}

// The exit status of a run that started: 2 without a card in time (or no
// Logs/ folder, or a key of the wrong length), 1 when a cycle failed.
int RunStatus(CCliView& view, bool timedOut)
{
    const ReadRunState& state = ReadRunStateOf(view);
    if (timedOut || state.cycles == 0)
        return 2;
    return state.errors > 0 ? 1 : 0;
}

void PrintJsonResult(CCliView& view, int status, bool verified)
{
    nlohmann::json object = CommandJson(view, "read", status);
    AddReadJson(&object, view, ReadReportOf(view).Cycles());
    if (verified)
        AddVerificationJson(&object, VerificationLines(view));
    PrintJson(object);
}

} // namespace

int CmdRead(CCliView& view, const std::string& mrz, const std::string& access, bool continuous,
            int cycles, double waitSeconds, const CliOptions& options, const ReadVerifyOptions& verify)
{
    // Standard output carries the log text only.
    SetBmpInfoStream(stderr);
    if (!PrepareVerification(view, verify))
        return 2;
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
    view.SetItemText(IDC_READ, "读取");
    view.SetChecked(IDC_CONTINUOUS, continuous);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    OnBnClickedRead(view);
    pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
    if (!view.Shared().m_hThread.joinable()) {
        // The key was refused ("机读码错误").
        if (options.json)
            PrintJsonResult(view, 2, false);
        return 2;
    }
    const bool timedOut = WatchWorker(view, continuous ? cycles : 0, waitSeconds);
    report.SetProgress(nullptr);
    progress.Clear();
    const int status = RunStatus(view, timedOut);
    if (options.json) {
        PrintJsonResult(view, status, verify.enable);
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
