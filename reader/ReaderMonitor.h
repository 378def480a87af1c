// Watches the smart-card service for readers plugged in and unplugged and
// cards placed and removed: SCardGetStatusChange over every reader and the
// service's plug-and-play notification reader, on a thread of its own with
// a PC/SC context of its own, so nothing of the dialog's session is touched.
#pragma once

#include <PCSC/winscard.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

struct ReaderPresence {
    std::vector<std::string> readers;          // in the service's order
    std::map<std::string, bool> cardPresent;   // by reader name

    bool operator==(const ReaderPresence&) const = default;
};

class CReaderMonitor {
public:
    // changed is called on the monitor's thread: once at the start and
    // after every change of the readers or of a card's presence.
    using Changed = std::function<void(const ReaderPresence&)>;

    explicit CReaderMonitor(Changed changed);
    ~CReaderMonitor();   // cancels the wait and joins the thread
    CReaderMonitor(const CReaderMonitor&) = delete;
    CReaderMonitor& operator=(const CReaderMonitor&) = delete;

private:
    void Run();
    bool Establish();
    std::vector<std::string> ListReaders();
    // One wait for a change; false when the context has to be made anew.
    bool WaitForChange(std::vector<std::string>* readers, std::vector<DWORD>* states, DWORD* pnpState);

    Changed m_changed;
    std::atomic<bool> m_bStop{false};
    std::atomic<SCARDCONTEXT> m_hContext{0};
    std::thread m_thread;
};
