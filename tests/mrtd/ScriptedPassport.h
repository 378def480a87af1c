// RFPassport whose transmit goes to a card played by the test: the card
// function sees each command and returns a PC/SC code and response bytes.
#pragma once

#include "tests/mrtd/CardOracle.h"

#include "mrtd/RFPassport.h"
#include "platform/Random.h"

#include <functional>
#include <utility>

struct CardReply {
    long rv = SCARD_S_SUCCESS;
    Bytes data;
};

using CardFunction = std::function<CardReply(const Bytes& command)>;

class CScriptedPassport : public RFPassport {
public:
    explicit CScriptedPassport(CardFunction card) : m_card(std::move(card)) {}

    std::vector<Bytes> m_commands;   // every command sent, in order

protected:
    long Transmit(const unsigned char* command, unsigned long commandLength,
                  unsigned char* response, unsigned long* responseLength) override;

private:
    CardFunction m_card;
};

// Replays replies in order; past the end the card is gone.
CardFunction ReplyQueue(std::vector<CardReply> replies);

// Random source that hands out fixed bytes in order.
class CFixedRandom : public CRandomSource {
public:
    explicit CFixedRandom(Bytes bytes) : m_bytes(std::move(bytes)) {}
    void Fill(std::uint8_t* out, std::size_t count) override;

private:
    Bytes m_bytes;
    std::size_t m_next = 0;
};

// Installs a fixed random source for one scope.
class CRandomScope {
public:
    explicit CRandomScope(Bytes bytes) : m_source(std::move(bytes)) { SetRandomSource(&m_source); }
    ~CRandomScope() { SetRandomSource(nullptr); }

private:
    CFixedRandom m_source;
};
