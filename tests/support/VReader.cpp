#include "tests/support/VReader.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestService.h"

#include <PCSC/winscard.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

constexpr int kFirstPort = 35963;          // the machine's vpcd slot 0; each slot one port up
constexpr auto kAppearTimeout = std::chrono::seconds(10);
constexpr auto kVanishTimeout = std::chrono::seconds(10);
constexpr auto kExitTimeout = std::chrono::seconds(5);

// Waits until the reader's card state has (present) or lacks (!present)
// SCARD_STATE_PRESENT; false when the time runs out, when pcscd is not
// reachable, or when alive() says the process died first.
template <typename Alive>
bool WaitForCard(const std::string& reader, bool present, std::chrono::steady_clock::duration limit,
                 Alive alive)
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool reached = false;
    while (std::chrono::steady_clock::now() < deadline && alive()) {
        const LONG rc = SCardGetStatusChange(context, 200, &state, 1);
        if (rc == SCARD_S_SUCCESS || rc == SCARD_E_TIMEOUT) {
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
            const bool isPresent = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
            if (rc == SCARD_S_SUCCESS && isPresent == present) {
                reached = true;
                break;
            }
        } else {
            // Reader not (yet) known to pcscd: try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            state.dwCurrentState = SCARD_STATE_UNAWARE;
        }
    }
    SCardReleaseContext(context);
    return reached;
}

bool AlwaysAlive() { return true; }

bool PcscdReachable()
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCardReleaseContext(context);
    return true;
}

}  // namespace

bool WaitForCardPresence(const std::string& reader, bool present, std::chrono::steady_clock::duration limit)
{
    return WaitForCard(reader, present, limit, AlwaysAlive);
}

std::string CVirtualReader::Executable()
{
    return std::string(KOVALEN_VREADER_DIR) + "/sim/kovalen-vreader";
}

std::string CVirtualReader::DataDir()
{
    return std::string(KOVALEN_VREADER_DIR) + "/sim/data";
}

CVirtualReader::CVirtualReader(std::vector<std::string> args, int slotPort)
    : m_readerName(TestServiceSlotReaderName(slotPort - kFirstPort))
{
    const int slot = slotPort - kFirstPort;
    if (slot < 0 || slot >= TestServiceSlots()) {
        std::fprintf(stderr, "CVirtualReader: no slot %d on this pcscd\n", slot);
        return;
    }
    const int port = TestServiceSlotPort(slot);
    // The machine's slots are shared with every test process and run.sh.
    if (!PrivateTestService()) {
        m_lock = CReaderLock::Acquire();
        if (!m_lock->Held()) {
            std::fprintf(stderr, "CVirtualReader: no reader lock, so no reader on %s\n", m_readerName.c_str());
            return;
        }
    }
    if (!PcscdReachable()) {
        std::fprintf(stderr, "CVirtualReader: pcscd is not running (scripts/pcscd.sh starts it)\n");
        return;
    }
    // A card still on the slot belongs to a reader this fixture did not
    // start (one run by hand, or one still leaving): wait for it to go.
    if (!WaitForCard(m_readerName, false, kVanishTimeout, AlwaysAlive)) {
        std::fprintf(stderr,
                     "CVirtualReader: %s still has a card (another kovalen-vreader on port %d?)\n",
                     m_readerName.c_str(), port);
        return;
    }
    args.insert(args.begin(), {"--port", std::to_string(port)});
    // The reader must not outlive a test that crashes.
    ChildSetup setup;
    setup.deathSignal = SIGTERM;
    m_process = std::make_unique<CChild>(Executable(), args, setup);
    m_ok = WaitForCard(m_readerName, true, kAppearTimeout, [this] { return m_process->Running(); });
    if (!m_ok)
        std::fprintf(stderr, "CVirtualReader: no card on %s in time\n%s", m_readerName.c_str(),
                     m_process->Errors().c_str());
}

CVirtualReader::~CVirtualReader()
{
    if (m_process) {
        m_process->Signal(SIGTERM);
        m_process->Finish(kExitTimeout);
        WaitForCard(m_readerName, false, kVanishTimeout, AlwaysAlive);
    }
    m_lock.reset();   // the last holder in this process releases the lock (machine's pcscd)
}
