/*
 * Active authentication in two steps: the key and hash are read out of DG15 and DG14, then the
 * chip's answer to a challenge is checked with them. Dg15PublicKey gives the key, and for an EC
 * key Dg14AaHash gives the hash that must go with it into VerifyAaSignature. That function
 * branches on the key type; an RSA answer names its own hash in the recovered block, so it needs
 * nothing from DG14. No state is kept between calls, and malformed input comes back as null or
 * false.
 */
#include "verify/ActiveAuth.h"

#include "mrtd/SecurityInfos.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kDg15Tag = 0x0F;   // [APPLICATION 15], the byte 6F
// id-icao-mrtd-security-aaProtocolObject, 2.23.136.1.1.5.
const std::vector<unsigned char> kAaInfoOid = {0x67, 0x81, 0x08, 0x01, 0x01, 0x05};

// The value of an LDS file's outer application tag, or null.
const unsigned char* FileValue(const std::uint8_t* file, std::size_t length, int wantedTag, long* valueLength)
{
    // A tag and a length take at least two bytes. The upper bound keeps the cast to long from
    // overflowing where long has 32 bits.
    if (file == nullptr || length < 2 || length > 0x7FFFFFFF)
        return nullptr;
    const unsigned char* p = file;
    int tag = 0, cls = 0;
    const int flags = ASN1_get_object(&p, valueLength, &tag, &cls, static_cast<long>(length));
    // ASN1_get_object sets further bits for an error or an indefinite length, so demanding exactly
    // the constructed flag refuses both, and primitive tags too. The byte 6F passes: class bits
    // 0x40 (application), 0x20 (constructed), tag number 0x0F.
    if (flags != V_ASN1_CONSTRUCTED || tag != wantedTag || cls != V_ASN1_APPLICATION)
        return nullptr;
    // The parser has moved p past the header. The pointer still lies in the caller's buffer, which
    // must outlive its use.
    return p;
}

const EVP_MD* EcdsaHash(const ASN1_OBJECT* oid)
{
    switch (OBJ_obj2nid(oid)) {
    case NID_ecdsa_with_SHA1: return EVP_sha1();
    case NID_ecdsa_with_SHA224: return EVP_sha224();
    case NID_ecdsa_with_SHA256: return EVP_sha256();
    case NID_ecdsa_with_SHA384: return EVP_sha384();
    case NID_ecdsa_with_SHA512: return EVP_sha512();
    default: return nullptr;
    }
}

// The signature hash of an ActiveAuthenticationInfo: version 1, then the
// signature algorithm's OID.
const EVP_MD* AaInfoHash(const SecurityInfo& info)
{
    long version = 0;
    // The size test has to come before data[0] and data[1] are touched. Tag 0x06 is an OBJECT
    // IDENTIFIER.
    if (!DerIsOid(info.protocol, kAaInfoOid) || info.data.size() < 2 ||
        !DerSmallInteger(info.data[0], &version) || version != 1 || info.data[1].tag != 0x06)
        return nullptr;
    const unsigned char* p = info.data[1].start;
    ASN1_OBJECT* algorithm = d2i_ASN1_OBJECT(nullptr, &p, info.data[1].size);
    const EVP_MD* md = algorithm != nullptr ? EcdsaHash(algorithm) : nullptr;
    // The digest objects belong to OpenSSL and not to the parsed OID, so md stays valid after
    // this.
    ASN1_OBJECT_free(algorithm);
    return md;
}

// Needs at least two bytes in f, which the caller's lower limit on k ensures. A block ending in 34
// CC gives SHA-256 and a trailer length of 2.
const EVP_MD* Iso9796TrailerHash(const std::vector<unsigned char>& f, std::size_t* trailerLength)
{
    if (f.back() == 0xBC) {
        *trailerLength = 1;
        return EVP_sha1();
    }
    *trailerLength = 2;
    if (f.back() != 0xCC)
        return nullptr;
    switch (f[f.size() - 2]) {
    case 0x33: return EVP_sha1();
    case 0x34: return EVP_sha256();
    case 0x35: return EVP_sha512();
    case 0x36: return EVP_sha384();
    case 0x38: return EVP_sha224();
    default: return nullptr;
    }
}

bool VerifyIso9796(EVP_PKEY* key, const std::uint8_t* challenge, std::size_t challengeLength,
                   const std::uint8_t* signature, std::size_t signatureLength)
{
    const std::size_t k = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    // The minimum of 4 keeps the reads of the first byte and the last two bytes inside the block.
    if (signatureLength != k || k < 4)
        return false;
    std::vector<unsigned char> f(k);
    std::size_t recovered = k;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    // Without padding OpenSSL hands back the whole block of k bytes unchecked, so the 6A header,
    // the trailer and the hash are all tested below.
    const bool opened = context != nullptr && EVP_PKEY_verify_recover_init(context) == 1 &&
                        EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) == 1 &&
                        EVP_PKEY_verify_recover(context, f.data(), &recovered, signature, signatureLength) == 1;
    EVP_PKEY_CTX_free(context);
    if (!opened || recovered != k || f[0] != 0x6A)
        return false;
    std::size_t trailer = 0;
    const EVP_MD* md = Iso9796TrailerHash(f, &trailer);
    if (md == nullptr)
        return false;
    const std::size_t hashLength = static_cast<std::size_t>(EVP_MD_get_size(md));
    // The sizes are unsigned: without this test a short key with a long hash would make m1Length
    // wrap to a huge value.
    if (k < 1 + hashLength + trailer)
        return false;
    // F = 6A || M1 || H(M1 || M2) || trailer, M2 the challenge.
    const std::size_t m1Length = k - 1 - hashLength - trailer;
    // With a 128-byte key, SHA-1 and trailer BC, M1 has 128 - 1 - 20 - 1 = 106 bytes, and the hash
    // starts at offset 107.
    std::vector<unsigned char> message(f.begin() + 1, f.begin() + 1 + static_cast<long>(m1Length));
    message.insert(message.end(), challenge, challenge + challengeLength);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    return EVP_Digest(message.data(), message.size(), digest, &size, md, nullptr) == 1 &&
           std::memcmp(digest, f.data() + 1 + m1Length, hashLength) == 0;
}

bool VerifyEcdsa(EVP_PKEY* key, const EVP_MD* md, const std::uint8_t* challenge, std::size_t challengeLength,
                 const std::uint8_t* signature, std::size_t signatureLength)
{
    // The largest half is 66 bytes, enough for the 521 bits of P-521. Odd lengths cannot be split
    // into r and s.
    if (md == nullptr || signatureLength == 0 || signatureLength % 2 != 0 || signatureLength > 2 * 66)
        return false;
    const int half = static_cast<int>(signatureLength / 2);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // EVP_DigestVerify wants a DER signature, so the plain halves are re-encoded: 64 bytes become
    // r and s of 32 each. The set0 call hands both numbers to sig, which frees them.
    ECDSA_SIG_set0(sig, BN_bin2bn(signature, half, nullptr), BN_bin2bn(signature + half, half, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool valid = derLength > 0 && EVP_DigestVerifyInit(context, nullptr, md, nullptr, key) == 1 &&
                       EVP_DigestVerify(context, der, std::size_t(derLength), challenge, challengeLength) == 1;
    EVP_MD_CTX_free(context);
    OPENSSL_free(der);
    return valid;
}

} // namespace

PkeyPtr Dg15PublicKey(const std::uint8_t* dg15, std::size_t length)
{
    long valueLength = 0;
    const unsigned char* p = FileValue(dg15, length, kDg15Tag, &valueLength);
    if (p == nullptr)
        return nullptr;
    PkeyPtr key(d2i_PUBKEY(nullptr, &p, valueLength));
    ERR_clear_error();
    return key;
}

const EVP_MD* Dg14AaHash(const std::uint8_t* dg14, std::size_t length)
{
    std::vector<SecurityInfo> infos;
    if (length > 0xFFFFFFFFu || !Dg14SecurityInfos(dg14, static_cast<std::uint32_t>(length), &infos))
        return nullptr;
    // The first info that yields a hash wins; entries of other protocols or with unknown
    // algorithms are passed over.
    for (const SecurityInfo& info : infos)
        if (const EVP_MD* md = AaInfoHash(info))
            return md;
    ERR_clear_error();
    return nullptr;
}

bool VerifyAaSignature(EVP_PKEY* key, const EVP_MD* ecdsaHash, const std::uint8_t* challenge,
                       std::size_t challengeLength, const std::uint8_t* signature, std::size_t signatureLength)
{
    if (key == nullptr || signature == nullptr)
        return false;
    bool valid = false;
    // A key of any other type leaves valid false. ecdsaHash may be null for RSA, while VerifyEcdsa
    // refuses a null one.
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        valid = VerifyIso9796(key, challenge, challengeLength, signature, signatureLength);
    else if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC)
        valid = VerifyEcdsa(key, ecdsaHash, challenge, challengeLength, signature, signatureLength);
    ERR_clear_error();
    return valid;
}
