// The card placed on the virtual reader, as the reader sees it.
#pragma once

#include "sim/Bytes.h"

class CSimCard {
public:
    virtual ~CSimCard() = default;
    // Power on or reset: the card forgets its session state.
    virtual void PowerOn() = 0;
    // Reply body of the reader's card-information command (no status word).
    virtual Bytes CardInfo() const = 0;
    // Reply body of the reader's ATS command (no status word).
    virtual Bytes Ats() const = 0;
    // Card name of the PC/SC ATR form and the ISO 14443 part it names.
    virtual std::uint16_t CardName() const = 0;
    virtual bool TypeB() const = 0;
    // An ISO 7816-4 command to the card itself; the response with status word.
    virtual Bytes Process(const Bytes& command) = 0;
    // The command answered with status sw alone, in the card's own form.
    virtual Bytes Refuse(const Bytes& command, std::uint16_t sw)
    {
        (void)command;
        return StatusOnly(sw);
    }
    // Time the card itself takes for this exchange beyond the air time (a
    // slow card, a requested wait), in nanoseconds.
    virtual long long ProcessingNs(const Bytes& command, const Bytes& response) const
    {
        (void)command;
        (void)response;
        return 0;
    }
    // The record the reader's identity module hands out; null for other cards.
    virtual const Bytes* IdentityRecord() const { return nullptr; }
};
