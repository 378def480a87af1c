/*
 * Decodes the DER of an LDS security object with OpenSSL's ASN.1 templates and copies what the
 * checks need into an LdsSecurityObject. The structs and the template macros describe the layout,
 * from which OpenSSL's macros make the decoder and the matching free function.
 * ParseLdsSecurityObject must set the digest before it calls TakeHashes, which measures each hash
 * against it. A refusal leaves the output empty.
 */
#include "verify/LdsSecurityObject.h"

#include <openssl/asn1t.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

// DataGroupHash ::= SEQUENCE { dataGroupNumber INTEGER, dataGroupHashValue OCTET STRING }
struct KV_DG_HASH {
    ASN1_INTEGER* number;
    ASN1_OCTET_STRING* value;
};
// LDSVersionInfo ::= SEQUENCE { ldsVersion PrintableString, unicodeVersion PrintableString }
struct KV_LDS_VERSION {
    ASN1_PRINTABLESTRING* ldsVersion;
    ASN1_PRINTABLESTRING* unicodeVersion;
};
// LDSSecurityObject ::= SEQUENCE { version INTEGER, hashAlgorithm AlgorithmIdentifier,
//     dataGroupHashValues SEQUENCE OF DataGroupHash, ldsVersionInfo LDSVersionInfo OPTIONAL }
struct KV_LDS_SO {
    ASN1_INTEGER* version;
    X509_ALGOR* hashAlgorithm;
    STACK_OF(KV_DG_HASH)* hashes;
    // Null when the optional element is absent; the template accepts both forms.
    KV_LDS_VERSION* versionInfo;
};

DEFINE_STACK_OF(KV_DG_HASH)

ASN1_SEQUENCE(KV_DG_HASH) = {
    ASN1_SIMPLE(KV_DG_HASH, number, ASN1_INTEGER),
    ASN1_SIMPLE(KV_DG_HASH, value, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(KV_DG_HASH)

ASN1_SEQUENCE(KV_LDS_VERSION) = {
    ASN1_SIMPLE(KV_LDS_VERSION, ldsVersion, ASN1_PRINTABLESTRING),
    ASN1_SIMPLE(KV_LDS_VERSION, unicodeVersion, ASN1_PRINTABLESTRING),
} ASN1_SEQUENCE_END(KV_LDS_VERSION)

ASN1_SEQUENCE(KV_LDS_SO) = {
    ASN1_SIMPLE(KV_LDS_SO, version, ASN1_INTEGER),
    ASN1_SIMPLE(KV_LDS_SO, hashAlgorithm, X509_ALGOR),
    ASN1_SEQUENCE_OF(KV_LDS_SO, hashes, KV_DG_HASH),
    ASN1_OPT(KV_LDS_SO, versionInfo, KV_LDS_VERSION),
} ASN1_SEQUENCE_END(KV_LDS_SO)

DECLARE_ASN1_FUNCTIONS(KV_LDS_SO)
IMPLEMENT_ASN1_FUNCTIONS(KV_LDS_SO)

namespace {

const EVP_MD* ShaFamily(const ASN1_OBJECT* oid)
{
    switch (OBJ_obj2nid(oid)) {
    case NID_sha1: return EVP_sha1();
    case NID_sha224: return EVP_sha224();
    case NID_sha256: return EVP_sha256();
    case NID_sha384: return EVP_sha384();
    case NID_sha512: return EVP_sha512();
    default: return nullptr;
    }
}

// Needs out->hash set: its size is the one length accepted, 32 bytes for SHA-256.
bool TakeHashes(const KV_LDS_SO& so, LdsSecurityObject* out)
{
    const int size = EVP_MD_get_size(out->hash);
    for (int i = 0; i < sk_KV_DG_HASH_num(so.hashes); ++i) {
        const KV_DG_HASH* entry = sk_KV_DG_HASH_value(so.hashes, i);
        const long number = ASN1_INTEGER_get(entry->number);
        // ASN1_INTEGER_get gives -1 for a number too large for a long, so that fails the range
        // test too.
        if (number < 1 || number > 16 || ASN1_STRING_length(entry->value) != size)
            return false;
        const std::uint8_t* bytes = ASN1_STRING_get0_data(entry->value);
        // emplace keeps the first entry and reports false for a number already present, so a
        // repeated group refuses the whole object.
        if (!out->dataGroups.emplace(int(number), std::vector<std::uint8_t>(bytes, bytes + size)).second)
            return false;
    }
    return true;
}

} // namespace

bool ParseLdsSecurityObject(const std::uint8_t* der, std::size_t length, LdsSecurityObject* out)
{
    *out = {};
    if (der == nullptr || length == 0 || length > 0x7FFFFFFF)
        return false;
    const unsigned char* p = der;
    KV_LDS_SO* so = d2i_KV_LDS_SO(nullptr, &p, static_cast<long>(length));
    if (so == nullptr)
        return false;
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, so->hashAlgorithm);
    // The digest is OpenSSL's own constant object, so it outlives the decoded structure that oid
    // points into.
    out->hash = ShaFamily(oid);
    const long version = ASN1_INTEGER_get(so->version);
    // The decoder moves p past the element, so bytes left over refuse the input. The digest is
    // tested before TakeHashes, which asks for its size.
    const bool ok = p == der + length && out->hash != nullptr && (version == 0 || version == 1) &&
                    TakeHashes(*so, out);
    KV_LDS_SO_free(so);
    // TakeHashes may have stored some groups before it met a bad one.
    if (!ok)
        *out = {};
    return ok;
}
