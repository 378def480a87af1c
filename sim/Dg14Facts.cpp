// The chip reads its own DG14 for the cipher and key ID it answers chip
// authentication with.
#include "sim/EacConfig.h"
#include "sim/SecureMessaging.h"

#include <algorithm>
#include <vector>

namespace {

// The exact length test comes first, so the prefix comparison stays inside the value; the prefix
// must not be longer than `length`.
bool StartsWith(const Bytes& data, const DataObject& oid, const Bytes& prefix, std::size_t length)
{
    return oid.tag == 0x06 && oid.length == length &&
           std::equal(prefix.begin(), prefix.end(), data.begin() + static_cast<long>(oid.valueAt));
}

}  // namespace

bool ChipAuthFromDg14(const Bytes& dg14, EacConfig* config)
{
    const Bytes pk = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x01};
    const Bytes ca = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x03};
    std::vector<DataObject> file, set, infos;
    // Descends from 6E to the single set inside it and on to the set's entries. Each split must
    // succeed before its result is indexed, so the order of these tests matters.
    if (!SplitObjects(dg14, 0, dg14.size(), 3, &file) || file.size() != 1 || file[0].tag != 0x6E ||
        !SplitObjects(dg14, file[0].valueAt, file[0].valueAt + file[0].length, 3, &set) || set.size() != 1 ||
        !SplitObjects(dg14, set[0].valueAt, set[0].valueAt + set[0].length, 3, &infos))
        return false;
    bool key = false;
    config->caCipher = PaceCipherKind::Tdes;
    for (const DataObject& info : infos) {
        std::vector<DataObject> parts;
        // An entry of another shape is skipped, so unknown entries do not spoil the whole file.
        if (info.tag != 0x30 || !SplitObjects(dg14, info.valueAt, info.valueAt + info.length, 3, &parts) ||
            parts.empty())
            continue;
        const DataObject& oid = parts[0];
        if (StartsWith(dg14, oid, pk, pk.size() + 1) && parts.size() >= 2) {
            key = true;
            // The key ID is optional and kept as raw value bytes, the form KeyIdFits compares.
            if (parts.size() >= 3 && parts[2].tag == 0x02)
                config->caKeyId.assign(dg14.begin() + static_cast<long>(parts[2].valueAt),
                                       dg14.begin() + static_cast<long>(parts[2].valueAt + parts[2].length));
        } else if (StartsWith(dg14, oid, ca, ca.size() + 2)) {
            // The last OID byte names the cipher: an OID ending in 03 02 02 selects value 2.
            // Values outside 1 to 4 leave the cipher as it was.
            const std::uint8_t cipher = dg14[oid.valueAt + oid.length - 1];
            if (cipher >= 1 && cipher <= 4)
                config->caCipher = static_cast<PaceCipherKind>(cipher);
        }
    }
    return key;
}
