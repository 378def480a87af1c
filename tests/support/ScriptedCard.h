// The card behind the card exchange, played by the test: every command the
// code under test transmits goes to a card function, which answers with a
// PC/SC code and response bytes, and is kept in order. The card function
// replays a queue of replies, or is a card model of the test's own (a chip
// holding files, an identity module serving its record).
#pragma once

#include "mrtd/RFPassport.h"

#include <PCSC/winscard.h>

#include <functional>
#include <utility>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct CardReply {
    long rv = SCARD_S_SUCCESS;
    Bytes data;
};

using CardFunction = std::function<CardReply(const Bytes& command)>;

// A passport session (and so a card exchange, for the identity card) whose
// transmit goes to the card function. A response larger than the exchange's
// buffer fails as SCardTransmit does.
class CScriptedCard final : public RFPassport {
public:
    explicit CScriptedCard(CardFunction card) : m_card(std::move(card)) { m_phCard = &m_handle; }

    std::vector<Bytes> m_commands;   // every command sent, in order

protected:
    long Transmit(const unsigned char* command, unsigned long commandLength,
                  unsigned char* response, unsigned long* responseLength) override;

private:
    CardFunction m_card;
    SCARDHANDLE m_handle = 1;
};

// Replays replies in order; past the end the card is gone.
CardFunction ReplyQueue(std::vector<CardReply> replies);

// A card model's Answer(command) as the card function; the model outlives it.
template <class Card>
CardFunction AnswerWith(Card& card)
{
    return [&card](const Bytes& command) { return card.Answer(command); };
}
