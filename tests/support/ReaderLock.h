// The machine-wide lock of the virtual reader's slots, held for as long as
// one CReaderLock lives. Taken through scripts/reader-lock.sh --hold (the
// helper run.sh and the benchmarks use too), run as a child process whose
// standard input is ours: the lock goes when the last holder in this
// process lets go, or when this process dies.
#pragma once

#include <memory>

class CReaderLock {
public:
    // Waits for the lock. One lock serves every holder in the process, so
    // two fixtures on the two slots share it. Held() is false, with a
    // message on standard error, when the lock could not be taken: the
    // caller must then not use the reader.
    static std::shared_ptr<CReaderLock> Acquire();

    ~CReaderLock();
    CReaderLock(const CReaderLock&) = delete;
    CReaderLock& operator=(const CReaderLock&) = delete;
    bool Held() const { return m_held; }

private:
    CReaderLock();

    bool m_held = false;
    int m_pid = -1;
    int m_keepAlive = -1;   // the helper's standard input
};
