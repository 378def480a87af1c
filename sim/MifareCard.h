// MIFARE Classic 1K (S50), 4K (S70) and Ultralight: ISO 14443-3 only, so
// the reader reports them but passes no ISO 7816-4 commands to them.
#pragma once

#include "sim/Options.h"
#include "sim/SimCard.h"

class CMifareCard : public CSimCard {
public:
    explicit CMifareCard(CardKind kind) : m_kind(kind) {}

    void PowerOn() override {}
    Bytes CardInfo() const override;
    Bytes Ats() const override { return {}; }   // no ATS below ISO 14443-4
    std::uint16_t CardName() const override;
    bool TypeB() const override { return false; }
    Bytes Process(const Bytes&) override { return StatusOnly(0x6D00); }

private:
    CardKind m_kind;
};
