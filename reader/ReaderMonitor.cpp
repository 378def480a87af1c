/*
 * Runs a thread that reports which readers exist and which of them hold a card. Run() loops over
 * three steps: make a context and list the readers if needed, wait for a change, and call
 * m_changed if the outcome differs from what was last told. readers and states are parallel
 * vectors and must always be resized together. The destructor shares only m_bStop and m_hContext
 * with the running thread, and both are atomic.
 */
#include "reader/ReaderMonitor.h"

#include "reader/PcscContext.h"

#include <algorithm>
#include <chrono>

namespace {

// pcsc-lite's plug-and-play reader: its event state changes when a reader
// comes or goes.
constexpr const char* kPnpReader = "\\\\?PnP?\\Notification";
constexpr DWORD kWaitMs = 1000;           // the stop flag is looked at this often at least
// Keeps the loop from spinning while the service is down.
constexpr auto kRetryPause = std::chrono::milliseconds(500);

} // namespace

CReaderMonitor::CReaderMonitor(Changed changed) : m_changed(std::move(changed))
{
    // Started in the body, when the members that Run() uses are already initialised.
    m_thread = std::thread([this] { Run(); });
}

CReaderMonitor::~CReaderMonitor()
{
    // The flag is set before the cancel, so that a wait woken by it finds the loop ended. If no
    // wait is running at that moment, the next one still ends after kWaitMs.
    m_bStop = true;
    if (const SCARDCONTEXT context = m_hContext; context != 0)
        SCardCancel(context);
    if (m_thread.joinable())
        m_thread.join();
    // Released only after the join, when the thread can no longer use it.
    if (m_hContext != 0)
        SCardReleaseContext(m_hContext);
}

bool CReaderMonitor::Establish()
{
    SCARDCONTEXT context = m_hContext;
    PcscRenewContext(&context);
    m_hContext = context;
    return m_hContext != 0;
}

std::vector<std::string> CReaderMonitor::ListReaders()
{
    DWORD length = 0;
    // The first call only asks for the size, the second fills the buffer. A failure of either
    // gives an empty list.
    if (SCardListReaders(m_hContext, nullptr, nullptr, &length) != SCARD_S_SUCCESS || length == 0)
        return {};
    std::vector<char> names(length);
    if (SCardListReaders(m_hContext, nullptr, names.data(), &length) != SCARD_S_SUCCESS)
        return {};
    return PcscReaderNames(names.data(), std::min<DWORD>(length, static_cast<DWORD>(names.size())));
}

bool CReaderMonitor::WaitForChange(std::vector<std::string>* readers, std::vector<DWORD>* states, DWORD* pnpState)
{
    std::vector<SCARD_READERSTATE> wait(readers->size() + 1);
    for (std::size_t i = 0; i < readers->size(); ++i) {
        // These pointers refer to the strings in *readers, which must therefore not change until
        // the call has returned.
        wait[i].szReader = (*readers)[i].c_str();
        wait[i].dwCurrentState = (*states)[i];
    }
    wait.back().szReader = kPnpReader;
    wait.back().dwCurrentState = *pnpState;
    const LONG rc = SCardGetStatusChange(m_hContext, kWaitMs, wait.data(), static_cast<DWORD>(wait.size()));
    // Neither is an error of the context: the known states stay valid and the loop goes on to
    // check the stop flag.
    if (rc == SCARD_E_TIMEOUT || rc == SCARD_E_CANCELLED)
        return true;
    if (rc != SCARD_S_SUCCESS)
        return false;
    // What was just seen becomes the state to compare with in the next wait, without the changed
    // flag: 0x22 (present and changed) is kept as 0x20 (present).
    for (std::size_t i = 0; i < readers->size(); ++i)
        (*states)[i] = wait[i].dwEventState & ~SCARD_STATE_CHANGED;
    const bool readersChanged = (wait.back().dwEventState & SCARD_STATE_CHANGED) != 0;
    *pnpState = wait.back().dwEventState & ~SCARD_STATE_CHANGED;
    if (readersChanged) {
        *readers = ListReaders();
        // Old states do not fit the new list. With SCARD_STATE_UNAWARE the next wait returns at
        // once with the real ones.
        states->assign(readers->size(), SCARD_STATE_UNAWARE);
    }
    return true;
}

void CReaderMonitor::Run()
{
    ReaderPresence told;
    bool toldOnce = false;
    std::vector<std::string> readers;
    std::vector<DWORD> states;
    DWORD pnpState = SCARD_STATE_UNAWARE;
    bool ready = false;
    while (!m_bStop) {
        if (!ready) {
            // After a failed wait the old list is kept for that round, and is emptied only if no
            // new context can be made here. A short service restart thus need not be reported as
            // all readers gone.
            ready = Establish();
            readers = ready ? ListReaders() : std::vector<std::string>();
            states.assign(readers.size(), SCARD_STATE_UNAWARE);
            pnpState = SCARD_STATE_UNAWARE;
        }
        if (ready)
            ready = WaitForChange(&readers, &states, &pnpState);
        ReaderPresence now;
        now.readers = readers;
        for (std::size_t i = 0; i < readers.size(); ++i)
            now.cardPresent[readers[i]] = (states[i] & SCARD_STATE_PRESENT) != 0;
        // toldOnce is needed because an empty presence equals the initial told: a start without
        // readers would otherwise never be reported.
        if (!m_bStop && (!toldOnce || !(now == told))) {
            told = now;
            toldOnce = true;
            m_changed(now);
        }
        if (!ready && !m_bStop)
            std::this_thread::sleep_for(kRetryPause);
    }
}
