// Placeholder until the read session is built; its owner replaces this file.
#include "MrzHistory.h"
#include "ReadSession.h"

#include "reader/KovalenView.h"

void OnBnClickedRead(CKovalenView&) {}
void RequestStopReadWorker(CKovalenView& view) { view.Shared().m_nRunMode = 0; }
bool IsReadWorkerRunning(CKovalenView&) { return false; }
void JoinReadWorker(CKovalenView&) {}
bool ParseMrzInput(const std::string&, std::string*) { return false; }
void OnCbnDropdownMrz(CKovalenView&) {}
void OnCbnSelchangeMrz(CKovalenView&) {}
