// The card's end of the vpcd socket: TCP to vpcd, each message a 2-byte
// big-endian length followed by its bytes, both ways.
#pragma once

#include "sim/Bytes.h"

#include <atomic>
#include <string>

class CVpcdLink {
public:
    CVpcdLink() = default;
    ~CVpcdLink() { Close(); }
    CVpcdLink(const CVpcdLink&) = delete;
    CVpcdLink& operator=(const CVpcdLink&) = delete;

    // One connection attempt.
    bool Connect(const std::string& host, int port);
    // 1: a message arrived; 0: the peer closed or the link failed;
    // -1: stop was raised while waiting.
    int Receive(Bytes* message, const std::atomic<bool>& stop);
    bool Send(const Bytes& message);
    void Close();

private:
    // 1 all bytes read, 0 closed or failed, -1 stopped.
    int ReadExactly(std::uint8_t* out, std::size_t size, const std::atomic<bool>& stop);
    void ArmQuickAck();

    int m_fd = -1;
};
