// End-to-end test fixture: runs kovalen-vreader on a vpcd slot of the
// process's pcscd (TestService.h) and waits until pcscd reports the card
// present. On a pcscd of the test's own the slots are the process's alone.
// On the machine's pcscd the machine-wide reader lock (CReaderLock) is held
// from construction to destruction, so tests in different processes never
// share the reader; two fixtures of one process, on the two slots, share
// it. Without the lock Ok() is false and no reader is started. The reader process is bound to the test process (it gets
// SIGTERM when the test dies), so a crashed test leaves no reader behind.
// A card already on the slot when the fixture starts (a kovalen-vreader run
// by hand without the lock) is waited for up to 10 s; if it stays, Ok() is
// false and a message names the slot: stop that reader.
#pragma once

#include "tests/support/ReaderLock.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CChild;

class CVirtualReader {
public:
    // args: kovalen-vreader options, e.g. {"--card", "passport"}.
    // slotPort: the slot as its port on the machine's pcscd (35963 + slot);
    // on a pcscd of the test's own, the same slot there, on its own port.
    explicit CVirtualReader(std::vector<std::string> args, int slotPort = 35963);
    ~CVirtualReader();   // stops the process and waits until the card is gone
    CVirtualReader(const CVirtualReader&) = delete;
    CVirtualReader& operator=(const CVirtualReader&) = delete;

    bool Ok() const { return m_ok; }                    // card present in time
    const std::string& ReaderName() const { return m_readerName; }
    static std::string Executable();                    // path of kovalen-vreader
    static std::string DataDir();                       // sample data built with it

private:
    bool m_ok = false;
    std::unique_ptr<CChild> m_process;
    std::shared_ptr<CReaderLock> m_lock;
    std::string m_readerName;
};

// Waits up to limit until the reader has a card (present) or has none;
// false when the time runs out or pcscd is not reachable.
bool WaitForCardPresence(const std::string& reader, bool present, std::chrono::steady_clock::duration limit);
