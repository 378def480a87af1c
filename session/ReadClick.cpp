// Button 1006 and the one-worker-at-a-time bookkeeping.
#include "session/ReadSession.h"

#include "session/MrzHistory.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <mutex>
#include <utility>

namespace {

constexpr const char* kCaptionRead = "读取";
constexpr const char* kCaptionStop = "停止";
constexpr const char* kKeyRefused = "机读码错误\r\n";

// Starts the worker on request, whose key is parsed already; false when
// the last worker is still running.
bool StartWorker(CKovalenView& view, ReadRequest request)
{
    KovalenShared& shared = view.Shared();
    ReadRunState& state = ReadRunStateOf(view);
    if (state.running) {
        // The stopped worker is still in its last cycle; starting another
        // would let two workers share the reader and the log file.
        view.AppendLog("上一次读取尚未结束, 请稍后再点读取\r\n");
        return false;
    }
    // A finished worker only has its return left: the join is immediate.
    if (shared.m_hThread.joinable())
        shared.m_hThread.join();
    view.SetItemText(IDC_READ, kCaptionStop);
    shared.m_nRunMode = request.continuous ? 2 : 1;
    state.cycles = 0;
    state.errors = 0;
    state.cancelled = false;
    state.timedOut = false;
    state.running = true;
    shared.m_hThread = std::thread([&view, &state, request = std::move(request)] {
        ReadThreadProc(view, request);
        state.phase = ReadPhase::Idle;
        state.running = false;   // the thread's last step: a join now returns at once
    });
    return true;
}

} // namespace

ReadRunState& ReadRunStateOf(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    return shared.SessionPart(shared.m_pRunState);
}

void OnBnClickedRead(CKovalenView& view, ReadRequest request)
{
    std::string key;
    if (!ParseMrzInput(view.GetItemText(IDC_MRZ), &key)) {
        view.AppendLog(kKeyRefused);
        return;
    }
    view.Shared().SetMrz(key);
    if (view.GetItemText(IDC_READ) == kCaptionRead) {
        request.key = std::move(key);
        StartWorker(view, std::move(request));
        return;
    }
    view.Shared().m_nRunMode = 0;
    view.SetItemText(IDC_READ, kCaptionRead);
}

bool StartRead(CKovalenView& view, ReadRequest request)
{
    std::string key;
    if (!ParseMrzInput(request.key, &key)) {
        view.AppendLog(kKeyRefused);
        return false;
    }
    request.key = std::move(key);
    return StartWorker(view, std::move(request));
}

void ChangeRunningReadKey(CKovalenView& view, std::string key)
{
    ReadRunState& state = ReadRunStateOf(view);
    std::lock_guard<std::mutex> guard(state.keyLock);
    state.key = std::move(key);
}

void RequestStopReadWorker(CKovalenView& view)
{
    view.Shared().m_nRunMode = 0;
}

void RequestCancelReadWorker(CKovalenView& view)
{
    ReadRunState& state = ReadRunStateOf(view);
    state.cancelled = true;
    view.Shared().m_nRunMode = 0;
    // Ends a blocking wait of the worker's context at once; the worker
    // releases its context only after its cycle has ended.
    if (const SCARDCONTEXT context = state.context)
        SCardCancel(context);
}

bool IsReadWorkerRunning(CKovalenView& view)
{
    return ReadRunStateOf(view).running;
}

void JoinReadWorker(CKovalenView& view)
{
    std::thread& worker = view.Shared().m_hThread;
    if (worker.joinable())
        worker.join();
}
