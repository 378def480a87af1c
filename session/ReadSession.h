// The read button and the read worker, as the dialog and the command line call them.
#pragma once

#include "mrtd/AccessReport.h"

#include <PCSC/winscard.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CKovalenView;
struct KovalenShared;

// Button 1006: parses the MRZ text of combo 1020, then starts or stops the worker.
// Only one worker runs at a time: a start while a stopped worker is still
// finishing its cycle logs a line and starts nothing. Never blocks.
void OnBnClickedRead(CKovalenView& view);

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

// The worker thread function; its one argument is the window. Returns 0.
int ReadThreadProc(CKovalenView& view);

// What a watcher (the command line) can see of the running worker.
enum class ReadPhase : int {
    Idle,            // no worker, or it is starting or ending
    WaitingForCard,  // connecting or reading the ATR failed; retrying
    Reading,         // a cycle that reached a card
    Pausing,         // between two cycles of a continuous read
};

// Document verification after each passport read; off unless enabled.
struct ReadVerifySettings {
    bool enable = false;
    std::string cscaPath;      // certificate file, folder or master list; "" for none
    std::string eacDir;        // the terminal's EAC folder (terminal authentication); "" for none
    bool toLogPane = true;     // the dialog logs the lines; the command line prints them at its end
};

struct ReadRunState {
    std::atomic<bool> running{false};
    std::atomic<ReadPhase> phase{ReadPhase::Idle};
    std::atomic<int> cycles{0};   // statistics lines of the current or last run
    std::atomic<int> errors{0};

    // Set before a start; the worker copies them when it starts. The lines
    // are those of the last verified cycle.
    std::mutex verifyLock;
    ReadVerifySettings verify;
    std::vector<std::string> verifyLines;
    // The access step of the last passport cycle (none before one ran).
    std::mutex accessLock;
    std::optional<DocumentAccessReport> access;
    std::atomic<bool> cancelled{false};     // the run was cancelled, not just stopped
    std::atomic<SCARDCONTEXT> context{0};   // the worker's own PC/SC context, 0: none
};

// The state of the worker that belongs to this window.
ReadRunState& ReadRunStateOf(CKovalenView& view);
