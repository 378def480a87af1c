#include "session/CardName.h"

namespace {

// Interface bytes TAi, TBi, TCi announced by the high nibble of T0 or TDi.
int InterfaceBytes(unsigned char y)
{
    return ((y & 0x10) ? 1 : 0) + ((y & 0x20) ? 1 : 0) + ((y & 0x40) ? 1 : 0);
}

} // namespace

unsigned CardNameFromAtr(const unsigned char* atr)
{
    int i = 1;
    unsigned char y = atr[1];
    i += InterfaceBytes(y);
    if (y & 0x80) {
        i += 1;   // TD1
        const unsigned char td1 = atr[i];
        i += InterfaceBytes(td1);
        if (td1 & 0x80) {
            i += 1;   // TD2; a TD3 is not followed
            i += InterfaceBytes(atr[i]);
        }
    }
    // i is at most 12 here, so i + 11 stays inside the buffer.
    static_assert(kCardNameAtrSize > 12 + 11);
    if (atr[i + 1] == 0x80 && atr[i + 2] == 0x4F)
        return static_cast<unsigned>(atr[i + 10]) * 256 + atr[i + 11];
    return CARD_NAME_TYPE_A;
}
