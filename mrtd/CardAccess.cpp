// EF.CardAccess parsing: a DER SET of SEQUENCE { OID, INTEGER version,
// INTEGER parameterId OPTIONAL }, of which the PACEInfo entries count.
#include "mrtd/CardAccess.h"

#include "mrtd/Der.h"
#include "mrtd/PaceCurve.h"

#include <algorithm>

namespace {

// id-PACE = 0.4.0.127.0.7.2.2.4, then the mapping (1 DH-GM, 2 ECDH-GM,
// 3 DH-IM, 4 ECDH-IM, 6 ECDH-CAM), then the cipher number.
const std::vector<unsigned char> kPace = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x04};
constexpr int kNistP224 = 10;   // p = 1 mod 4: no point encoding for the integrated mapping

// Reads an INTEGER of one or two bytes, high byte first: 02 01 0D gives 13. On failure out is left
// as it was.
bool SmallInteger(const DerElement& element, int* out)
{
    if (element.tag != 0x02 || element.length == 0 || element.length > 2)
        return false;
    int value = 0;
    for (std::uint32_t i = 0; i < element.length; ++i)
        value = value << 8 | element.value[i];
    *out = value;
    return true;
}

// Mapping, field and cipher of an id-PACE OID.
bool Kind(const DerElement& oid, PaceProtocol* out, bool* dh)
{
    // The exact length is tested first, because the comparison and the two indexed reads below
    // rely on it.
    if (oid.tag != 0x06 || oid.length != kPace.size() + 2 ||
        !std::equal(kPace.begin(), kPace.end(), oid.value))
        return false;
    // This byte settles mapping and field together: 2 is the generic mapping on curves, 3 the
    // integrated mapping on prime fields. The field goes out through dh because PaceProtocol has
    // no member for it.
    switch (oid.value[kPace.size()]) {
    case 1: out->mapping = PaceMapping::Generic; *dh = true; break;
    case 2: out->mapping = PaceMapping::Generic; *dh = false; break;
    case 3: out->mapping = PaceMapping::Integrated; *dh = true; break;
    case 4: out->mapping = PaceMapping::Integrated; *dh = false; break;
    case 6: out->mapping = PaceMapping::ChipAuthentication; *dh = false; break;
    default: return false;
    }
    switch (oid.value[kPace.size() + 1]) {
    case 1: out->cipher = PaceCipher::Tdes; break;
    case 2: out->cipher = PaceCipher::Aes128; break;
    case 3: out->cipher = PaceCipher::Aes192; break;
    case 4: out->cipher = PaceCipher::Aes256; break;
    default: return false;
    }
    // Chip authentication mapping is defined with AES only.
    return out->mapping != PaceMapping::ChipAuthentication || out->cipher != PaceCipher::Tdes;
}

// Parameters that fit the mapping: prime fields 0 to 2 or known curves.
bool ParametersFit(const PaceProtocol& protocol, bool dh)
{
    // The OID names the field and the parameter ID has to agree, so a DH OID with parameter 13 is
    // turned down.
    if (dh)
        return PaceIsDh(protocol.parameterId);
    if (PaceCurveNid(protocol.parameterId) == 0)
        return false;
    return protocol.mapping != PaceMapping::Integrated || protocol.parameterId != kNistP224;
}

// A PACEInfo this build speaks: version 2 and parameters that fit.
bool ReadPaceInfo(const DerElement& info, PaceProtocol* out)
{
    // Each DerNext call moves pos on, so the fields must be read in their encoded order: OID,
    // version, parameter ID.
    std::uint32_t pos = 0;
    DerElement oid, version, parameter;
    const unsigned char* data = info.value;
    bool dh = false;
    if (!DerNext(data, info.length, &pos, &oid) || !Kind(oid, out, &dh))
        return false;
    int number = 0;
    if (!DerNext(data, info.length, &pos, &version) || !SmallInteger(version, &number) || number != 2)
        return false;
    // Without a parameter ID the domain parameters are not standardised.
    if (!DerNext(data, info.length, &pos, &parameter) || !SmallInteger(parameter, &out->parameterId))
        return false;
    // Copied so that the protocol does not depend on the parsed buffer.
    out->oid.assign(oid.value, oid.value + oid.length);
    return ParametersFit(*out, dh);
}

} // namespace

// Walks the SET once and fills two lists: the OIDs of the SEQUENCE entries, and the protocols
// ReadPaceInfo accepts. The first list serves only to set the ambiguous mark.
std::vector<PaceProtocol> SupportedPaceProtocols(const unsigned char* cardAccess,
                                                 std::uint32_t length)
{
    std::vector<PaceProtocol> found;
    std::uint32_t pos = 0;
    DerElement set;
    if (cardAccess == nullptr || !DerNext(cardAccess, length, &pos, &set) || set.tag != 0x31)
        return found;
    // Takes in entries that are not supported as well. If one OID comes with parameter 13 and
    // again with an unknown parameter, found holds one entry but offered holds two, and that entry
    // is marked ambiguous.
    std::vector<std::vector<unsigned char>> offered;
    // From here pos counts within the SET's value, no longer within the whole file.
    pos = 0;
    DerElement info;
    while (pos < set.length && DerNext(set.value, set.length, &pos, &info)) {
        if (info.tag != 0x30)
            continue;
        std::uint32_t at = 0;
        DerElement oid;
        if (DerNext(info.value, info.length, &at, &oid) && oid.tag == 0x06)
            offered.emplace_back(oid.value, oid.value + oid.length);
        // Starts afresh for each entry, since ReadPaceInfo may fill some members before it turns
        // the entry down.
        PaceProtocol protocol{};
        if (ReadPaceInfo(info, &protocol))
            found.push_back(protocol);
    }
    // Done after the loop because a repeated OID may stand later in the file.
    for (PaceProtocol& protocol : found)
        protocol.ambiguous = std::count(offered.begin(), offered.end(), protocol.oid) > 1;
    return found;
}

std::vector<unsigned char> PaceEcdhGmOid(PaceCipher cipher)
{
    return PaceOid(PaceMapping::Generic, false, cipher);
}

// The reverse of Kind: the common prefix, then the mapping byte, then the cipher byte. Generic
// mapping on curves with Aes128 ends in 02 02.
std::vector<unsigned char> PaceOid(PaceMapping mapping, bool dh, PaceCipher cipher)
{
    std::vector<unsigned char> oid = kPace;
    // 6 stands for chip authentication mapping, which exists on curves only, so dh is not
    // consulted for it.
    unsigned char kind = 6;
    if (mapping == PaceMapping::Generic)
        kind = dh ? 1 : 2;
    else if (mapping == PaceMapping::Integrated)
        kind = dh ? 3 : 4;
    oid.push_back(kind);
    // Relies on the order of PaceCipher: Tdes is 0 and becomes 1, Aes256 is 3 and becomes 4.
    // Reordering the enum would change the OIDs.
    oid.push_back(static_cast<unsigned char>(static_cast<int>(cipher) + 1));
    return oid;
}

unsigned PaceKeyLength(PaceCipher cipher)
{
    // The default covers Aes128 and Tdes, whose two-key form also takes 16 bytes.
    switch (cipher) {
    case PaceCipher::Aes192: return 24;
    case PaceCipher::Aes256: return 32;
    default: return 16;
    }
}

std::string PaceProtocolName(const PaceProtocol& protocol)
{
    // The field is taken from the parameter ID, not the OID; ParametersFit has matched the two for
    // protocols from SupportedPaceProtocols.
    std::string name = PaceIsDh(protocol.parameterId) ? "id-PACE-DH-" : "id-PACE-ECDH-";
    switch (protocol.mapping) {
    case PaceMapping::Integrated: name += "IM-"; break;
    case PaceMapping::ChipAuthentication: name += "CAM-"; break;
    default: name += "GM-"; break;
    }
    switch (protocol.cipher) {
    case PaceCipher::Tdes: return name + "3DES-CBC-CBC";
    case PaceCipher::Aes128: return name + "AES-CBC-CMAC-128";
    case PaceCipher::Aes192: return name + "AES-CBC-CMAC-192";
    default: return name + "AES-CBC-CMAC-256";
    }
}
