// The card as the checks see it: one timed exchange at a time. The PC/SC
// form sends through SCardTransmit; tests and the fuzz harness play the card
// with scripted answers.
#pragma once

#include <PCSC/winscard.h>

#include <string>
#include <vector>

using ByteString = std::vector<unsigned char>;

struct CardExchange {
    LONG rc = SCARD_S_SUCCESS;   // the PC/SC code; the answer counts only when 0
    ByteString answer;           // data and status word
    double ms = 0;               // time inside the transmit
};

class CCardLink {
public:
    virtual ~CCardLink() = default;
    virtual CardExchange Transmit(const ByteString& command) = 0;
    // Connects again after the card was reset, removed or refused a command
    // by dropping it, waiting up to waitMs for a card. False when none came.
    virtual bool Reconnect(int waitMs) = 0;
};

// Room for the longest answer: 65,536 data bytes and the status word.
constexpr DWORD kLongestAnswer = 65538;

// A connection of its own to the reader, shared, T=1.
class CPcscLink final : public CCardLink {
public:
    CPcscLink(SCARDCONTEXT context, std::string reader);
    ~CPcscLink() override;
    CPcscLink(const CPcscLink&) = delete;
    CPcscLink& operator=(const CPcscLink&) = delete;

    LONG Connect();
    SCARDHANDLE Handle() const { return m_card; }
    CardExchange Transmit(const ByteString& command) override;
    bool Reconnect(int waitMs) override;

private:
    SCARDCONTEXT m_context;
    std::string m_reader;
    SCARDHANDLE m_card = 0;
    ByteString m_buffer;
};
