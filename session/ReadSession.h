// The read button and the read worker, as the dialog and the command line call them.
#pragma once

#include "session/ReadReport.h"
#include "session/ReadRequest.h"

#include "mrtd/AccessReport.h"
#include "verify/VerifyReport.h"

#include <PCSC/winscard.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CKovalenView;
struct KovalenShared;

// Button 1006: parses the MRZ text of combo 1020, then starts a run of
// request with that key, or stops the running one. Only one worker runs at
// a time: a start while a stopped worker is still finishing its cycle logs
// a line and starts nothing. Never blocks.
void OnBnClickedRead(CKovalenView& view, ReadRequest request);

// A start without the button (command line, qualification battery): the
// key text of request is parsed as the button parses combo 1020's text,
// and a text that is no key logs the button's "机读码错误". True when a
// worker was started.
bool StartRead(CKovalenView& view, ReadRequest request);

// A choice in combo 1020 while a run goes on: the run reads with key from
// its next passport cycle on (an empty key fails their authentication).
void ChangeRunningReadKey(CKovalenView& view, std::string key);

// Stop: set the run mode to 0 so the worker ends after its running cycle.
void RequestStopReadWorker(CKovalenView& view);
// Cancel (closing the window, a second interrupt): stops the worker and cuts
// its running cycle short. No further command reaches the card, a blocking
// wait of the worker's context is cancelled, and the exchange in flight is
// the last one; the cut cycle writes no statistics line. The working log is
// still closed and named as at any end of a run.
void RequestCancelReadWorker(CKovalenView& view);
// True while a worker thread has been started and has not finished yet.
bool IsReadWorkerRunning(CKovalenView& view);
// Joins a finished (or never started) worker; call once IsReadWorkerRunning is false.
void JoinReadWorker(CKovalenView& view);

// The worker thread function: one run of request (its key parsed) on the
// window, in the run mode the window's shared state holds. Returns 0.
int ReadThreadProc(CKovalenView& view, const ReadRequest& request);

// What a watcher (the qualification battery, a test) can see of the running worker.
enum class ReadPhase : int {
    Idle,            // no worker, or it is starting or ending
    WaitingForCard,  // connecting or reading the ATR failed; retrying
    Reading,         // a cycle that reached a card
    Pausing,         // between two cycles of a continuous read
};

// The first card a run reached: its ATR as the "Attrib:" line shows it,
// and the card name the reader put into it (none for an empty ATR).
struct ReadCardSeen {
    std::vector<unsigned char> atr;
    std::optional<unsigned> cardName;
};

struct ReadRunState {
    std::atomic<bool> running{false};
    std::atomic<ReadPhase> phase{ReadPhase::Idle};
    std::atomic<int> cycles{0};   // statistics lines of the current or last run
    std::atomic<int> errors{0};
    std::atomic<bool> timedOut{false};      // stopped for no card within the request's wait
    std::atomic<bool> cancelled{false};     // the run was cancelled, not just stopped
    std::atomic<SCARDCONTEXT> context{0};   // the worker's own PC/SC context, 0: none

    // The key of the run: the request's, until ChangeRunningReadKey (under keyLock).
    std::mutex keyLock;
    std::string key;

    // What the run produced, for the front ends (under resultLock).
    std::mutex resultLock;
    std::optional<ReadCardSeen> card;                  // the run's first card
    std::optional<DocumentAccessReport> access;        // the access step of the last passport cycle
    std::optional<VerifyReport> verification;          // the last verified cycle's report
};

// The state of the worker that belongs to this window.
ReadRunState& ReadRunStateOf(CKovalenView& view);

// What the last (or running) run produced, as the front ends show it.
struct ReadResult {
    std::optional<ReadCardSeen> card;
    std::optional<DocumentAccessReport> access;
    std::optional<VerifyReport> verification;
    std::vector<CycleTiming> cycles;
    RunSummary summary;   // of cycles
};
ReadResult ReadResultOf(CKovalenView& view);
