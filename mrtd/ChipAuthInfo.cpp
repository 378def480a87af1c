// DG14's chip authentication entries, on the shared SecurityInfos walk;
// the keys are decoded by OpenSSL (explicit EC parameters, PKCS #3 and
// X9.42 DH) or from standardised domain parameters.
#include "mrtd/ChipAuthInfo.h"

#include "mrtd/SecurityInfos.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <algorithm>

namespace {

// 0.4.0.127.0.7.2.2: the BSI protocol arc; 1 id-PK, 2 id-TA, 3 id-CA.
const std::vector<unsigned char> kPk = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x01};
const std::vector<unsigned char> kTa = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x02};
const std::vector<unsigned char> kCa = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x03};
// 0.4.0.127.0.7.1.2: standardizedDomainParameters.
const std::vector<unsigned char> kStandardized = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x01, 0x02};

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};

bool Under(const DerElement& oid, const std::vector<unsigned char>& arc, std::uint32_t extra)
{
    return oid.tag == 0x06 && oid.length == arc.size() + extra &&
           std::equal(arc.begin(), arc.end(), oid.value);
}

bool KindOf(unsigned char number, ChipAuthKind* kind)
{
    if (number != 1 && number != 2)
        return false;
    *kind = number == 1 ? ChipAuthKind::Dh : ChipAuthKind::Ecdh;
    return true;
}

std::vector<unsigned char> KeyId(const std::vector<DerElement>& data, std::size_t at, bool* ok)
{
    if (data.size() <= at)
        return {};
    long ignored = 0;
    if (!DerSmallInteger(data[at], &ignored)) {
        *ok = false;
        return {};
    }
    return std::vector<unsigned char>(data[at].value, data[at].value + data[at].length);
}

// ChipAuthenticationInfo: protocol, version, keyId OPTIONAL.
bool ReadProtocol(const SecurityInfo& info, ChipAuthProtocol* out)
{
    if (!Under(info.protocol, kCa, 2) || !KindOf(info.protocol.value[kCa.size()], &out->kind))
        return false;
    switch (info.protocol.value[kCa.size() + 1]) {
    case 1: out->cipher = PaceCipher::Tdes; break;
    case 2: out->cipher = PaceCipher::Aes128; break;
    case 3: out->cipher = PaceCipher::Aes192; break;
    case 4: out->cipher = PaceCipher::Aes256; break;
    default: return false;
    }
    bool ok = true;
    if (info.data.empty() || !DerSmallInteger(info.data[0], &out->version) ||
        (out->version != 1 && out->version != 2))
        return false;
    out->keyId = KeyId(info.data, 1, &ok);
    out->oid.assign(info.protocol.value, info.protocol.value + info.protocol.length);
    return ok;
}

// ChipAuthenticationPublicKeyInfo: protocol, SubjectPublicKeyInfo, keyId OPTIONAL.
bool ReadKey(const SecurityInfo& info, ChipAuthPublicKey* out)
{
    if (!Under(info.protocol, kPk, 1) || !KindOf(info.protocol.value[kPk.size()], &out->kind) ||
        info.data.empty() || info.data[0].tag != 0x30)
        return false;
    bool ok = true;
    out->subjectPublicKeyInfo = DerBytes(info.data[0]);
    out->keyId = KeyId(info.data, 1, &ok);
    return ok;
}

// The SubjectPublicKeyInfo's parts: the algorithm's OID and parameters,
// and the subject public key's bits (the unused-bits byte dropped).
bool SpkiParts(const std::vector<unsigned char>& spki, DerElement* algorithm, DerElement* parameters,
               PaceBytes* bits)
{
    std::uint32_t pos = 0;
    DerElement outer;
    std::vector<DerElement> parts, identifier;
    if (!DerNext(spki.data(), static_cast<std::uint32_t>(spki.size()), &pos, &outer) ||
        !DerChildren(outer, &parts) || parts.size() != 2 || !DerChildren(parts[0], &identifier) ||
        identifier.size() != 2 || parts[1].tag != 0x03 || parts[1].length < 2 || parts[1].value[0] != 0)
        return false;
    *algorithm = identifier[0];
    *parameters = identifier[1];
    bits->assign(parts[1].value + 1, parts[1].value + parts[1].length);
    return true;
}

// A key on standardised domain parameters: the point itself, or the DH
// value as an INTEGER inside the bit string.
std::unique_ptr<CKaGroup> StandardizedKey(const ChipAuthPublicKey& key, PaceBytes* publicValue)
{
    DerElement algorithm, parameters;
    PaceBytes bits;
    long id = 0;
    if (!SpkiParts(key.subjectPublicKeyInfo, &algorithm, &parameters, &bits) ||
        !DerIsOid(algorithm, kStandardized) || !DerSmallInteger(parameters, &id))
        return nullptr;
    auto group = StandardKaGroup(static_cast<int>(id));
    if (!group || group->IsEc() != (key.kind == ChipAuthKind::Ecdh))
        return nullptr;
    if (group->IsEc()) {
        *publicValue = bits;
    } else {
        std::uint32_t pos = 0;
        DerElement integer;
        if (!DerNext(bits.data(), static_cast<std::uint32_t>(bits.size()), &pos, &integer) ||
            integer.tag != 0x02 || integer.length == 0)
            return nullptr;
        const unsigned char* value = integer.value;
        std::uint32_t length = integer.length;
        while (length > 1 && *value == 0) {
            ++value;
            --length;
        }
        publicValue->assign(value, value + length);
    }
    if (!group->Same(*publicValue, *publicValue))
        return nullptr;
    return group;
}

} // namespace

std::unique_ptr<CKaGroup> ChipAuthKeyGroup(const ChipAuthPublicKey& key, PaceBytes* publicValue)
{
    publicValue->clear();
    const unsigned char* p = key.subjectPublicKeyInfo.data();
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        d2i_PUBKEY(nullptr, &p, static_cast<long>(key.subjectPublicKeyInfo.size())));
    ERR_clear_error();
    if (!pkey)
        return StandardizedKey(key, publicValue);
    auto group = KeyKaGroup(pkey.get());
    if (!group || group->IsEc() != (key.kind == ChipAuthKind::Ecdh))
        return nullptr;
    *publicValue = KeyPublicValue(pkey.get());
    // The key must itself be an element of its group.
    if (publicValue->empty() || !group->Same(*publicValue, *publicValue))
        return nullptr;
    return group;
}

bool ParseChipAuthOffer(const unsigned char* dg14, std::uint32_t length, ChipAuthOffer* offer)
{
    *offer = ChipAuthOffer{};
    std::vector<SecurityInfo> infos;
    if (!Dg14SecurityInfos(dg14, length, &infos))
        return false;
    for (const SecurityInfo& info : infos) {
        ChipAuthPublicKey key;
        ChipAuthProtocol protocol;
        if (ReadKey(info, &key)) {
            PaceBytes value;
            if (ChipAuthKeyGroup(key, &value))
                offer->keys.push_back(std::move(key));
            else
                offer->unusableKeys = true;
        } else if (ReadProtocol(info, &protocol)) {
            offer->protocols.push_back(std::move(protocol));
        } else if (Under(info.protocol, kCa, 2)) {
            offer->unsupportedProtocols = true;
        } else if (Under(info.protocol, kTa, 0)) {
            offer->terminalAuthentication = true;
        }
    }
    return true;
}

std::optional<ChipAuthChoice> ChooseChipAuthentication(const ChipAuthOffer& offer)
{
    if (offer.protocols.empty()) {
        // 3DES is implied only when DG14 names no protocol at all.
        if (offer.keys.empty() || offer.unsupportedProtocols)
            return std::nullopt;
        ChipAuthChoice choice{offer.keys.front(), {}};
        choice.protocol.kind = choice.key.kind;
        choice.protocol.keyId = choice.key.keyId;
        choice.protocol.oid = ChipAuthOid(choice.key.kind, PaceCipher::Tdes);
        choice.protocol.implied = true;
        return choice;
    }
    std::optional<ChipAuthChoice> best;
    for (const ChipAuthProtocol& protocol : offer.protocols) {
        const auto key = std::find_if(offer.keys.begin(), offer.keys.end(), [&](const ChipAuthPublicKey& k) {
            return k.kind == protocol.kind && (protocol.keyId.empty() || k.keyId == protocol.keyId);
        });
        if (key != offer.keys.end() && (!best || protocol.cipher > best->protocol.cipher))
            best = ChipAuthChoice{*key, protocol};
    }
    return best;
}

std::vector<unsigned char> ChipAuthOid(ChipAuthKind kind, PaceCipher cipher)
{
    std::vector<unsigned char> oid = kCa;
    oid.push_back(kind == ChipAuthKind::Dh ? 1 : 2);
    oid.push_back(static_cast<unsigned char>(static_cast<int>(cipher) + 1));
    return oid;
}
