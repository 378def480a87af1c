/*
 * Follows the chain in which the high half of T0, then of each TD, says which interface bytes come
 * next.
 */
#include "reader/AtrWalk.h"

std::optional<std::size_t> WalkAtrInterface(const unsigned char* atr, std::size_t length, int lastTd,
                                            const std::function<void(const AtrInterfaceByte&)>& visit)
{
    std::size_t at = 2;
    unsigned y = atr[1] >> 4;   // Y(1): which of TA1, TB1, TC1, TD1 follow
    for (int level = 1; y != 0; ++level) {
        for (const char kind : {'A', 'B', 'C'}) {
            if (!(y & (1u << (kind - 'A'))))
                continue;
            if (at >= length)
                return std::nullopt;
            visit({level, kind, atr[at++]});
        }
        // Beyond lastTd the walk stops in front of the TD, so the offset returned is that TD's
        // own.
        if (!(y & 8) || level > lastTd)
            break;
        if (at >= length)
            return std::nullopt;
        const unsigned td = atr[at++];
        visit({level, 'D', td});
        // 3B 8F 80 01: T0 gives 8, so TD1 = 80 follows; its 8 leads to TD2 = 01, whose 0 ends the
        // walk at offset 4.
        y = td >> 4;
    }
    return at;
}
