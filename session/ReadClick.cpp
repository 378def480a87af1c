// Button 1006 and the one-worker-at-a-time bookkeeping.
#include "session/ReadSession.h"

#include "session/MrzHistory.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <mutex>

namespace {

constexpr const char* kCaptionRead = "读取";
constexpr const char* kCaptionStop = "停止";

void StartWorker(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    ReadRunState& state = ReadRunStateOf(view);
    if (state.running) {
        // The stopped worker is still in its last cycle; starting another
        // would let two workers share the reader and the log file.
        view.AppendLog("上一次读取尚未结束, 请稍后再点读取\r\n");
        return;
    }
    // A finished worker only has its return left: the join is immediate.
    if (shared.m_hThread.joinable())
        shared.m_hThread.join();
    view.SetItemText(IDC_READ, kCaptionStop);
    shared.m_nRunMode = view.IsItemChecked(IDC_CONTINUOUS) ? 2 : 1;
    state.cycles = 0;
    state.errors = 0;
    state.cancelled = false;
    state.running = true;
    shared.m_hThread = std::thread([&view, &state] {
        ReadThreadProc(view);
        state.phase = ReadPhase::Idle;
        state.running = false;   // the thread's last step: a join now returns at once
    });
}

} // namespace

ReadRunState& ReadRunStateOf(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    std::lock_guard<std::mutex> guard(shared.m_sessionLock);
    if (!shared.m_pRunState)
        shared.m_pRunState = {new ReadRunState, [](ReadRunState* state) { delete state; }};
    return *shared.m_pRunState;
}

void OnBnClickedRead(CKovalenView& view)
{
    std::string key;
    if (!ParseMrzInput(view.GetItemText(IDC_MRZ), &key)) {
        view.AppendLog("机读码错误\r\n");
        return;
    }
    view.Shared().SetMrz(key);
    if (view.GetItemText(IDC_READ) == kCaptionRead) {
        StartWorker(view);
        return;
    }
    view.Shared().m_nRunMode = 0;
    view.SetItemText(IDC_READ, kCaptionRead);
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
