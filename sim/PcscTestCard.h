// The PC/SC test card that reader makers run their transport tests with: an
// applet (AID A0 00 00 00 66 03 01 B4 01, the older one ... B3 01) whose
// commands send and receive every APDU length, answer late on request, and
// report what they received.
//
// Commands (CLA 00, after the applet's SELECT):
//   10        case 1: 90 00
//   20 P1P2   case 2: P1P2 bytes 00 01 02 ... (mod 256)
//   30 Lc     case 3: keeps the data; 90 00
//   40 P1P2   case 4: keeps the data, answers like 20
//   B0 P1P2   extended case 2, as 20
//   D0 Lc     extended case 3: keeps the data and its length
//   50 P1P2   sets the waiting counter; 11, 21, 31, 41, 42 answer as 10, 20,
//             30, 40 after waiting counter x 10 ms
//   51        the 255-byte buffer of the last data received (case 3 or 4,
//             zeros after the data), then its length: 256 bytes
//   53        the first 256 bytes of the last extended case-3 data (zeros after)
//   54        the length of that data, 2 bytes
//   56        Ne of the last command that sent data (20, 21, 40, 41, 42, B0),
//             2 bytes (256 for Le 00)
// Strict where a card is: a command before the SELECT answers 6D00, another
// CLA 6E00, an unknown INS 6D00, bytes that fit no APDU case 6700, and a
// command asking for more bytes than its Le allows 6700. With shortOnly,
// every extended-length command answers 6700.
#pragma once

#include "sim/SimCard.h"

#include <array>

struct PcscTestConfig {
    int appletVersion = 2;     // 2: ... B4 01; 1: ... B3 01
    bool shortOnly = false;    // extended lengths refused
    long slowUsPerByte = 0;    // a slow card: microseconds per byte received and sent
};

class CPcscTestCard final : public CSimCard {
public:
    explicit CPcscTestCard(PcscTestConfig config) : m_config(config) {}

    void PowerOn() override;
    Bytes CardInfo() const override { return {0xA0, 0x00, 0x04, 0x50, 0x43, 0x53, 0x43}; }
    // TL, T0 (FSCI 8: 256 bytes; TA, TB, TC follow), TA (106 to 848 kbit/s
    // both ways), TB (FWI 8, SFGI 1), TC (CID), historical bytes "KV-TEST".
    Bytes Ats() const override { return {0x0C, 0x78, 0x77, 0x81, 0x02, 'K', 'V', '-', 'T', 'E', 'S', 'T'}; }
    std::uint16_t CardName() const override { return 0xA000; }
    bool TypeB() const override { return false; }
    Bytes Process(const Bytes& command) override;
    long long ProcessingNs(const Bytes& command, const Bytes& response) const override;

    static Bytes Aid(int version);

private:
    Bytes Select(const Bytes& command);
    Bytes Pattern(std::size_t count, std::size_t ne);
    void Keep(const Bytes& command, std::size_t offset, std::size_t length);

    PcscTestConfig m_config;
    bool m_selected = false;
    std::array<std::uint8_t, 255> m_in{};   // data of the last case 3 or 4 command
    std::size_t m_inLength = 0;
    std::array<std::uint8_t, 256> m_extIn{};  // head of the last extended case-3 data
    std::size_t m_extInLength = 0;
    std::size_t m_lastNe = 0;
    unsigned m_waitCounter = 0;
    bool m_waits = false;                   // the command just answered waited
};
