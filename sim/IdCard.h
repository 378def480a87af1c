// A second-generation identity card as the reader's identity module
// presents it: Type B, card name B100, its record read with FF B1.
#pragma once

#include "sim/SimCard.h"

class CIdCard : public CSimCard {
public:
    explicit CIdCard(Bytes record) : m_record(std::move(record)) {}

    void PowerOn() override {}
    Bytes CardInfo() const override { return {0xB1, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}; }
    // ATQB: 50, PUPI 00000000, application data, protocol information.
    Bytes Ats() const override
    {
        return {0x50, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x03, 0x86, 0x0C, 0x00, 0x80, 0x80};
    }
    std::uint16_t CardName() const override { return 0xB100; }
    bool TypeB() const override { return true; }
    // The card itself takes no ISO 7816-4 commands.
    Bytes Process(const Bytes&) override { return StatusOnly(0x6D00); }
    const Bytes* IdentityRecord() const override { return &m_record; }

private:
    Bytes m_record;
};

// Rewrites the three lengths at the front of the record so that they add up
// to `total` - 6 (text first, then photo, then fingerprint, each at most
// 65535); the blocks themselves stay as they are.
Bytes WithAnnouncedTotal(const Bytes& record, std::size_t total);
