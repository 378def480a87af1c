// A pcscd of the test's own, with its own vpcd slots, that the test can stop
// and start again without touching the machine's pcscd. pcscd places its
// socket at a fixed path (/run/pcscd/pcscd.comm), so it runs in a mount
// namespace of its own (unshare -m) where a private folder is bound over
// /run/pcscd: its socket appears in that folder, and clients of this test
// reach it by PCSCLITE_CSOCK_NAME. Its vpcd slots listen on two free ports
// of the test's choosing. Needs root (or CAP_SYS_ADMIN) for the namespace.
#pragma once

#include <memory>
#include <string>

class CChild;

class CPrivatePcscd {
public:
    CPrivatePcscd();
    ~CPrivatePcscd();   // stops the service and removes its folder
    CPrivatePcscd(const CPrivatePcscd&) = delete;
    CPrivatePcscd& operator=(const CPrivatePcscd&) = delete;

    // Starts the service and waits until it accepts clients. False, with a
    // message on standard error, when it cannot (no namespace rights...).
    bool Start();
    // Stops it (SIGTERM) and waits until it has gone.
    void Stop();

    const std::string& SocketPath() const { return m_socket; }   // for PCSCLITE_CSOCK_NAME
    int Port() const { return m_port; }   // slot "Virtual PCD 00 00"; 00 01 is one up

private:
    std::string m_dir;
    std::string m_socket;
    int m_port = 0;
    std::unique_ptr<CChild> m_process;
};
