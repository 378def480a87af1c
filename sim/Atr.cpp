/*
 * Assembles two fixed-layout ATRs and closes each with its check byte.
 */
#include "sim/Atr.h"

namespace {

void AppendCheck(Bytes* atr)
{
    // TCK makes the XOR of all bytes after the first come to zero: 3B 80 80 01 gives 80 ^ 80 ^ 01
    // = 01.
    std::uint8_t tck = 0;
    for (std::size_t i = 1; i < atr->size(); ++i)
        tck ^= (*atr)[i];
    atr->push_back(tck);
}

}  // namespace

Bytes PcscAtr(std::uint16_t cardName, bool typeB)
{
    // Standard byte: ISO 14443 part 3, Type A (03) or Type B (07).
    const std::uint8_t standard = typeB ? 0x07 : 0x03;
    // The low nibble of 8F announces the 15 historical bytes from 80 to the last 00, so both must
    // change together.
    Bytes atr = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06,
                 standard, static_cast<std::uint8_t>(cardName >> 8),
                 static_cast<std::uint8_t>(cardName), 0x00, 0x00, 0x00, 0x00};
    AppendCheck(&atr);
    return atr;
}

Bytes PlainAtr()
{
    Bytes atr = {0x3B, 0x80, 0x80, 0x01};
    AppendCheck(&atr);
    return atr;
}
