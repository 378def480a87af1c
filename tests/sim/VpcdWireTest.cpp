// kovalen-vreader against a stand-in vpcd socket: the wire format, the
// controls, reconnection, card removal and a clean end on SIGTERM. No pcscd.
#include "tests/support/ChildProcess.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = std::vector<unsigned char>;

// The listening side vpcd plays: one port on the loopback, one card at a time.
class CFakeVpcd {
public:
    CFakeVpcd()
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 1);
        socklen_t n = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
    }
    ~CFakeVpcd()
    {
        DropCard();
        close(m_listen);
    }
    int Port() const { return m_port; }

    // Waits (bounded) for the card to connect.
    bool AcceptCard(int waitMs)
    {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1)
            return false;
        m_card = accept(m_listen, nullptr, nullptr);
        return m_card >= 0;
    }
    void DropCard()
    {
        if (m_card >= 0)
            close(m_card);
        m_card = -1;
    }
    // Length and bytes as two writes, as vpcd sends them.
    void Send(const Msg& m)
    {
        const unsigned char length[2] = {static_cast<unsigned char>(m.size() >> 8),
                                         static_cast<unsigned char>(m.size())};
        ASSERT_EQ(write(m_card, length, 2), 2);
        ASSERT_EQ(write(m_card, m.data(), m.size()), static_cast<ssize_t>(m.size()));
    }
    // The next message, or nullopt-like empty with closed=true when the card left.
    Msg Receive(bool* closed)
    {
        *closed = false;
        unsigned char length[2];
        if (!ReadAll(length, 2)) {
            *closed = true;
            return {};
        }
        Msg m(length[0] << 8 | length[1]);
        if (!m.empty() && !ReadAll(m.data(), m.size()))
            *closed = true;
        return m;
    }
    std::string Exchange(const Msg& m)
    {
        Send(m);
        bool closed = false;
        const Msg reply = Receive(&closed);
        return closed ? "closed" : ToHex(reply);
    }

private:
    bool ReadAll(unsigned char* out, std::size_t size)
    {
        std::size_t got = 0;
        while (got < size) {
            pollfd p{m_card, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1)
                return false;
            const ssize_t n = read(m_card, out + got, size - got);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_listen = -1;
    int m_card = -1;
    int m_port = 0;
};

// kovalen-vreader as the card of the stand-in vpcd on port.
std::unique_ptr<CChild> StartReader(int port, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--port", std::to_string(port)});
    return std::make_unique<CChild>(std::string(KOVALEN_BINARY_DIR) + "/sim/kovalen-vreader", args);
}

// SIGTERM, then the exit status (bounded wait; -1 if it had to be killed).
int Stop(CChild& reader)
{
    reader.Signal(SIGTERM);
    return reader.Finish(std::chrono::seconds(5)).exitStatus;
}

const char* const kS50Atr = "3B8F8001804F0CA000000306" "030001" "00000000" "6A";

TEST(VpcdWire, ControlsApdusReconnectAndCleanExit)
{
    CFakeVpcd vpcd;
    const std::unique_ptr<CChild> reader = StartReader(vpcd.Port(), {"--card", "s50"});
    ASSERT_TRUE(vpcd.AcceptCard(10000));
    EXPECT_EQ(vpcd.Exchange({0x04}), kS50Atr);
    vpcd.Send({0x01});   // power on: no reply
    vpcd.Send({0x02});   // reset: no reply
    EXPECT_EQ(vpcd.Exchange({0xFF, 0xCA, 0x01, 0x00, 0x00}).substr(0, 4), "0001");
    EXPECT_EQ(vpcd.Exchange({0x00, 0x84, 0x00, 0x00, 0x08}), "6D00");

    vpcd.DropCard();     // vpcd went away: the reader comes back
    ASSERT_TRUE(vpcd.AcceptCard(10000));
    EXPECT_EQ(vpcd.Exchange({0x04}), kS50Atr);
    EXPECT_EQ(Stop(*reader), 0);
}

TEST(VpcdWire, RemovedCardClosesTheLinkAndStaysAway)
{
    CFakeVpcd vpcd;
    const std::unique_ptr<CChild> reader = StartReader(vpcd.Port(), {"--card", "s50", "--remove-after", "1"});
    ASSERT_TRUE(vpcd.AcceptCard(10000));
    EXPECT_EQ(vpcd.Exchange({0x04}), kS50Atr);   // controls do not count
    EXPECT_EQ(vpcd.Exchange({0xFF, 0xCA, 0x01, 0x00, 0x00}).substr(0, 4), "0001");
    EXPECT_EQ(vpcd.Exchange({0xFF, 0xCA, 0x01, 0x00, 0x00}), "closed");
    vpcd.DropCard();
    EXPECT_FALSE(vpcd.AcceptCard(1500));
    EXPECT_EQ(Stop(*reader), 0);
}

TEST(VpcdWire, UsageErrorsExitWithTwo)
{
    const ChildResult run = StartReader(1, {"--card", "floppy"})->Finish();
    ASSERT_TRUE(run.finished && run.signal == 0);
    EXPECT_EQ(run.exitStatus, 2);
}

}  // namespace
