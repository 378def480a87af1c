#include "verify/MrzKeyCheck.h"

#include "mrtd/Lds.h"

namespace {

constexpr std::uint32_t kMrzTag = 0x5F1F;

// Document number with check digit, birth date and expiry date with theirs,
// from a line laid out as the second line of TD2 and TD3.
std::string KeyFromLowerLine(const std::string& line)
{
    return line.substr(0, 10) + line.substr(13, 7) + line.substr(21, 7);
}

} // namespace

std::string MrzKeyFromDg1(const std::uint8_t* dg1, std::size_t length)
{
    unsigned char value[256];
    std::uint32_t valueLength = 0;
    if (dg1 == nullptr || length > 0xFFFFFFFFu ||
        LdsFindTag(kMrzTag, dg1, static_cast<std::uint32_t>(length), value, &valueLength, sizeof value) != 0)
        return {};
    const std::string mrz(reinterpret_cast<const char*>(value), valueLength);
    switch (mrz.size()) {
    case 88:
        return KeyFromLowerLine(mrz.substr(44));
    case 72:
        return KeyFromLowerLine(mrz.substr(36));
    case 90:
        if (mrz[0] == 'C')   // as the key entry reads a 30-character line
            return mrz.substr(2, 10) + mrz.substr(21, 7) + mrz.substr(13, 7);
        return mrz.substr(5, 10) + mrz.substr(30, 7) + mrz.substr(38, 7);
    default:
        return {};
    }
}

bool MrzKeyMatches(const std::uint8_t* dg1, std::size_t length, const std::string& key)
{
    const std::string fromDg1 = MrzKeyFromDg1(dg1, length);
    return !fromDg1.empty() && fromDg1 == key;
}
