/*
 * Carries length-prefixed messages over one TCP socket, with m_fd as the only state and -1 meaning
 * no link. Receive reads the length and then the body through ReadExactly, which waits in short
 * steps so that a raised stop is noticed. Send puts both parts into one buffer. A failed read or
 * write leaves the socket open until Close, Connect or the destructor closes it.
 */
#include "sim/VpcdLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool CVpcdLink::Connect(const std::string& host, int port)
{
    // The loop below runs only while m_fd is negative; an old descriptor would end it at once and
    // pass for a new connection.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    // A name may resolve to several addresses, IPv6 and IPv4 alike; the first that accepts is kept
    // and the others are not tried.
    for (addrinfo* a = found; a != nullptr && m_fd < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            m_fd = fd;
        else
            close(fd);
    }
    freeaddrinfo(found);
    if (m_fd < 0)
        return false;
    // vpcd sends the length and the message as two writes: without these
    // every exchange waits for a delayed acknowledgement (~40 ms).
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ArmQuickAck();
    return true;
}

void CVpcdLink::ArmQuickAck()
{
    // The kernel drops back to delayed acknowledgements on its own, so the
    // flag is set again before every read.
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void CVpcdLink::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

int CVpcdLink::ReadExactly(std::uint8_t* out, std::size_t size, const std::atomic<bool>& stop)
{
    std::size_t got = 0;
    while (got < size) {
        if (stop)
            return -1;
        pollfd p{m_fd, POLLIN, 0};
        // The 100 ms limit bounds how long a raised stop goes unseen on a quiet link. A timeout or
        // an interrupted wait just goes round again.
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            return 0;
        if (ready <= 0)
            continue;
        ArmQuickAck();
        const ssize_t n = recv(m_fd, out + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means the peer closed, even halfway through a message.
        if (n <= 0)
            return 0;
        got += static_cast<std::size_t>(n);
    }
    return 1;
}

int CVpcdLink::Receive(Bytes* message, const std::atomic<bool>& stop)
{
    if (m_fd < 0)
        return 0;
    std::uint8_t length[2];
    int rc = ReadExactly(length, 2, stop);
    if (rc != 1)
        return rc;
    // The high byte comes first: 01 04 announces 260 bytes. A length of zero is a valid, empty
    // message.
    message->assign(std::size_t(length[0]) << 8 | length[1], 0);
    if (message->empty())
        return 1;
    return ReadExactly(message->data(), message->size(), stop);
}

bool CVpcdLink::Send(const Bytes& message)
{
    // Two length bytes can announce at most 65535.
    if (m_fd < 0 || message.size() > 0xFFFF)
        return false;
    Bytes frame = {static_cast<std::uint8_t>(message.size() >> 8),
                   static_cast<std::uint8_t>(message.size())};
    frame.insert(frame.end(), message.begin(), message.end());
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and by default end
        // the process. The call may also take only part of the frame, hence the loop.
        const ssize_t n = send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}
