// The read button and the read worker, as the dialog and the command line call them.
#pragma once

class CKovalenView;

// Button 1006: parses the MRZ text of combo 1020, then starts or stops the worker.
void OnBnClickedRead(CKovalenView& view);

// Closing: set the run mode to 0 so the worker ends after its running cycle.
void RequestStopReadWorker(CKovalenView& view);
// True while a worker thread has been started and has not finished yet.
bool IsReadWorkerRunning(CKovalenView& view);
// Joins a finished (or never started) worker; call once IsReadWorkerRunning is false.
void JoinReadWorker(CKovalenView& view);
