/*
 * Reports a memory card's name and activation data, both chosen by the card kind.
 */
#include "sim/MifareCard.h"

std::uint16_t CMifareCard::CardName() const
{
    switch (m_kind) {
    case CardKind::S70:
        return 0x0002;
    case CardKind::Ultralight:
        return 0x0003;
    default:
        return 0x0001;
    }
}

Bytes CMifareCard::CardInfo() const
{
    // Type code, UID length, UID, SAK.
    const std::uint16_t name = CardName();
    Bytes info = {static_cast<std::uint8_t>(name >> 8), static_cast<std::uint8_t>(name)};
    // Ultralight has a seven-byte UID, the others four bytes; the last byte is the SAK, 18 for
    // S70.
    if (m_kind == CardKind::Ultralight)
        info.insert(info.end(), {0x07, 0x04, 0x4B, 0x56, 0x55, 0x4C, 0x30, 0x31, 0x00});
    else
        info.insert(info.end(), {0x04, 0x4B, 0x56, 0x4D, 0x31, std::uint8_t(m_kind == CardKind::S70 ? 0x18 : 0x08)});
    return info;
}
