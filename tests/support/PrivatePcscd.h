// A pcscd of the test's own, with its own vpcd slots, that the test can stop
// and start again without touching the machine's pcscd. pcscd places its
// socket at a fixed path (/run/pcscd/pcscd.comm), so it runs in a mount
// namespace of its own (unshare -m) where a private folder is bound over
// /run/pcscd: its socket appears in that folder, and clients of this test
// reach it by PCSCLITE_CSOCK_NAME. Its vpcd readers (two slots each) listen
// on free ports of the test's choosing, reserved machine-wide for as long as
// the object lives (a lock file per block of ports, beside a bind test), so
// test processes run side by side never pick the same ones. Needs root (or
// CAP_SYS_ADMIN) for the namespace.
#pragma once

#include <memory>
#include <string>

class CChild;

class CPrivatePcscd {
public:
    // readers: vpcd readers of two slots each (at most 8). The first is
    // "Virtual PCD", as on the machine; reader r after it "Virtual PCD r".
    explicit CPrivatePcscd(int readers = 1);
    ~CPrivatePcscd();   // stops the service and removes its folder
    CPrivatePcscd(const CPrivatePcscd&) = delete;
    CPrivatePcscd& operator=(const CPrivatePcscd&) = delete;

    // Starts the service and waits until it accepts clients. False, with a
    // message on standard error, when it cannot (no namespace rights...).
    bool Start();
    // Stops it (SIGTERM) and waits until it has gone.
    void Stop();

    const std::string& SocketPath() const { return m_socket; }   // for PCSCLITE_CSOCK_NAME
    int Port() const { return m_port; }   // slot "Virtual PCD 00 00"; each further slot one up
    int Slots() const { return 2 * m_readers; }
    // The name pcscd gives slot s (0 to Slots() - 1): "Virtual PCD 00 00",
    // "Virtual PCD 00 01", "Virtual PCD 1 00 00"...
    static std::string SlotReaderName(int slot);

private:
    std::string m_dir;
    std::string m_socket;
    int m_port = 0;
    int m_readers = 1;
    int m_portLock = -1;   // holds the reservation of the ports
    std::unique_ptr<CChild> m_process;
};
