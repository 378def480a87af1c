// The chip reads its own DG14 for the cipher and key ID it answers chip
// authentication with.
#include "sim/EacConfig.h"
#include "sim/SecureMessaging.h"

#include <algorithm>
#include <vector>

namespace {

struct Element {
    std::uint8_t tag = 0;
    std::size_t value = 0, length = 0;
};

// The elements of data[from, to); false when one is malformed.
bool Elements(const Bytes& data, std::size_t from, std::size_t to, std::vector<Element>* out)
{
    while (from < to) {
        if (to - from < 2)
            return false;
        Element e;
        e.tag = data[from++];
        std::size_t length = 0;
        if (!TakeBerLength(data, &from, to, 3, &length))
            return false;
        e.value = from;
        e.length = length;
        out->push_back(e);
        from += length;
    }
    return true;
}

bool StartsWith(const Bytes& data, const Element& oid, const Bytes& prefix, std::size_t length)
{
    return oid.tag == 0x06 && oid.length == length &&
           std::equal(prefix.begin(), prefix.end(), data.begin() + static_cast<long>(oid.value));
}

}  // namespace

bool ChipAuthFromDg14(const Bytes& dg14, EacConfig* config)
{
    const Bytes pk = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x01};
    const Bytes ca = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x03};
    std::vector<Element> file, set, infos;
    if (!Elements(dg14, 0, dg14.size(), &file) || file.size() != 1 || file[0].tag != 0x6E ||
        !Elements(dg14, file[0].value, file[0].value + file[0].length, &set) || set.size() != 1 ||
        !Elements(dg14, set[0].value, set[0].value + set[0].length, &infos))
        return false;
    bool key = false;
    config->caCipher = PaceCipherKind::Tdes;
    for (const Element& info : infos) {
        std::vector<Element> parts;
        if (info.tag != 0x30 || !Elements(dg14, info.value, info.value + info.length, &parts) || parts.empty())
            continue;
        const Element& oid = parts[0];
        if (StartsWith(dg14, oid, pk, pk.size() + 1) && parts.size() >= 2) {
            key = true;
            if (parts.size() >= 3 && parts[2].tag == 0x02)
                config->caKeyId.assign(dg14.begin() + static_cast<long>(parts[2].value),
                                       dg14.begin() + static_cast<long>(parts[2].value + parts[2].length));
        } else if (StartsWith(dg14, oid, ca, ca.size() + 2)) {
            const std::uint8_t cipher = dg14[oid.value + oid.length - 1];
            if (cipher >= 1 && cipher <= 4)
                config->caCipher = static_cast<PaceCipherKind>(cipher);
        }
    }
    return key;
}
