// The SecurityInfos walk shared by every reader of DG14.
#include "mrtd/SecurityInfos.h"

namespace {

// Lists the protocol entries of a DG14 file or of a bare SET. Both public functions clear the
// list, step into the outer element and leave the SET to Entries. The results refer to the
// caller's bytes, which must outlive them.
constexpr unsigned char kDg14Tag = 0x6E;
constexpr unsigned char kSetTag = 0x31;
constexpr unsigned char kSequenceTag = 0x30;
constexpr unsigned char kOidTag = 0x06;

bool Entries(const DerElement& set, std::vector<SecurityInfo>* infos)
{
    std::vector<DerElement> entries;
    if (set.tag != kSetTag || !DerChildren(set, &entries))
        return false;
    for (const DerElement& entry : entries) {
        std::vector<DerElement> parts;
        // A misfit entry is passed over so that the others stay usable; the parts.empty() test
        // must precede parts[0].
        if (entry.tag != kSequenceTag || !DerChildren(entry, &parts) || parts.empty() ||
            parts[0].tag != kOidTag)
            continue;
        SecurityInfo info;
        info.protocol = parts[0];
        // An entry with nothing after its OID is kept, with empty data.
        info.data.assign(parts.begin() + 1, parts.end());
        infos->push_back(std::move(info));
    }
    return true;
}

} // namespace

bool SecurityInfoSet(const unsigned char* set, std::uint32_t length, std::vector<SecurityInfo>* infos)
{
    infos->clear();
    std::uint32_t pos = 0;
    DerElement outer;
    return set != nullptr && DerNext(set, length, &pos, &outer) && Entries(outer, infos);
}

bool Dg14SecurityInfos(const unsigned char* dg14, std::uint32_t length, std::vector<SecurityInfo>* infos)
{
    infos->clear();
    std::uint32_t pos = 0;
    DerElement file, set;
    if (dg14 == nullptr || !DerNext(dg14, length, &pos, &file) || file.tag != kDg14Tag)
        return false;
    // The offset restarts because the second walk is relative to file.value, not to dg14.
    pos = 0;
    return DerNext(file.value, file.length, &pos, &set) && Entries(set, infos);
}
