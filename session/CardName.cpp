#include "session/CardName.h"

#include "reader/AtrWalk.h"

unsigned CardNameFromAtr(const unsigned char* atr)
{
    // TD3 is not followed. The walk ends at most 13 bytes in, so the name
    // bytes 10 and 11 after it stay inside the buffer.
    const std::size_t at = *WalkAtrInterface(atr, kCardNameAtrSize, 2, [](const AtrInterfaceByte&) {});
    static_assert(kCardNameAtrSize > 13 + 11);
    if (atr[at] == 0x80 && atr[at + 1] == 0x4F)
        return static_cast<unsigned>(atr[at + 9]) * 256 + atr[at + 10];
    return CARD_NAME_TYPE_A;
}
