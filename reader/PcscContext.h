// PC/SC context chores shared by the reader session (UI thread), the read
// worker and the reader monitor. Each keeps a context of its own, as
// pcsc-lite wants one context per thread, and makes it anew when the
// service drops it.
#pragma once

#include <PCSC/winscard.h>

#include <string>
#include <vector>

// Releases *context when it is set and establishes a new one: the PC/SC
// code; *context is 0 unless the new one was established.
LONG PcscRenewContext(SCARDCONTEXT* context);

// Releases *context when it is set; it is 0 afterwards.
void PcscReleaseContext(SCARDCONTEXT* context);

// The reader names of SCardListReaders' multi-string of length bytes, in
// its order, never reading past length: an unterminated tail is dropped.
std::vector<std::string> PcscReaderNames(const char* names, DWORD length);

// Codes after which the context that gave them is of no further use: the
// service stopped, restarted or cannot be reached. The context is released
// and established anew before the next call.
bool IsContextLost(LONG rc);
// Codes after which the card handle is of no further use but the context
// is: the card was reset or removed under it. A new connect recovers.
bool IsConnectionLost(LONG rc);
