#include "sim/IdCard.h"

#include <algorithm>

Bytes WithAnnouncedTotal(const Bytes& record, std::size_t total)
{
    Bytes out = record;
    if (out.size() < 6)
        out.resize(6, 0);
    std::size_t remaining = total >= 6 ? total - 6 : 0;
    std::size_t lengths[3];
    // Text and photo keep their lengths as far as the total allows; the
    // fingerprint block takes the rest, and what it cannot hold spills
    // back into the photo and then the text.
    for (int i = 0; i < 2; ++i) {
        lengths[i] = std::min(std::size_t(out[2 * i]) << 8 | out[2 * i + 1], remaining);
        remaining -= lengths[i];
    }
    lengths[2] = std::min<std::size_t>(remaining, 0xFFFF);
    remaining -= lengths[2];
    for (int i = 1; i >= 0 && remaining > 0; --i) {
        const std::size_t extra = std::min(remaining, 0xFFFF - lengths[i]);
        lengths[i] += extra;
        remaining -= extra;
    }
    for (int i = 0; i < 3; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(lengths[i] >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(lengths[i]);
    }
    return out;
}
