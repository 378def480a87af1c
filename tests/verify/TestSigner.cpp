/*
 * Makes the keys, certificates and signed files that the tests feed to the verifier, so that they
 * need no stored secrets. A key comes first, then a certificate for it, then the DER of an LDS
 * security object over data group hashes, which is finally signed as CMS and, for an EF.SOD,
 * wrapped in tag 77. The DER is put together by hand from nested Tlv calls without checking the
 * values, which lets tests build malformed objects too. Results of the OpenSSL calls are not
 * checked, so callers must pass valid arguments.
 */
#include "tests/verify/TestSigner.h"

#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

namespace {

constexpr long kDay = 24 * 3600;

} // namespace

// Both RSA kinds get the same sort of key; the padding is chosen in SignedData.
PkeyPtr NewKey(SignerKind kind)
{
    return PkeyPtr(kind == SignerKind::Ecdsa ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048));
}

// Without issuer and issuerKey the certificate is self-signed. Give both or neither, or the issuer
// name and the signature will not belong together.
X509Ptr NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long validFromDays,
                       long validDays)
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    // Counts up across calls, so certificates of one issuer differ in serial number, by which CMS
    // can tell signers apart.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("UT"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    X509_set_subject_name(cert, name);
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509_NAME_free(name);
    X509_gmtime_adj(X509_getm_notBefore(cert), validFromDays * kDay);
    // Counted from now, not from the start: -10 and 30 days give an end 20 days ahead.
    X509_gmtime_adj(X509_getm_notAfter(cert), (validFromDays + validDays) * kDay);
    X509_set_pubkey(cert, key);
    AddSignerExtensions(cert, issuer, "critical,CA:TRUE");
    X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return X509Ptr(cert);
}

Bytes Sha(const EVP_MD* md, const Bytes& data)
{
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &size, md, nullptr);
    digest.resize(size);
    return digest;
}

// Uses the shortest length form: 5 bytes give 05, 200 give 81 C8, 300 give 82 01 2C. Values must
// stay below 65536 bytes.
Bytes Tlv(std::uint8_t tag, const Bytes& value)
{
    Bytes out = {tag};
    const std::size_t n = value.size();
    if (n < 0x80) {
        out.push_back(std::uint8_t(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, std::uint8_t(n)});
    } else {
        out.insert(out.end(), {0x82, std::uint8_t(n >> 8), std::uint8_t(n)});
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes LdsSecurityObjectDer(const EVP_MD* md, const std::map<int, Bytes>& hashes)
{
    Bytes list;
    for (const auto& [number, hash] : hashes) {
        // One content byte, so numbers from 0 to 127 come out as given.
        Bytes entry = Tlv(0x02, {std::uint8_t(number)});
        const Bytes value = Tlv(0x04, hash);
        entry.insert(entry.end(), value.begin(), value.end());
        const Bytes sequence = Tlv(0x30, entry);
        list.insert(list.end(), sequence.begin(), sequence.end());
    }
    unsigned char oid[32];
    // With a null target this just returns the length; the second call writes and moves p, so oid
    // still marks the start.
    const int oidLength = i2d_ASN1_OBJECT(OBJ_nid2obj(EVP_MD_get_type(md)), nullptr);
    unsigned char* p = oid;
    i2d_ASN1_OBJECT(OBJ_nid2obj(EVP_MD_get_type(md)), &p);
    const Bytes algorithm = Tlv(0x30, Bytes(oid, oid + oidLength));
    Bytes body = Tlv(0x02, {0x00});
    body.insert(body.end(), algorithm.begin(), algorithm.end());
    const Bytes hashList = Tlv(0x30, list);
    body.insert(body.end(), hashList.begin(), hashList.end());
    return Tlv(0x30, body);
}

Bytes SignedData(const Bytes& content, const char* contentType, X509* cert, EVP_PKEY* key, SignerKind kind,
                 const EVP_MD* digest, bool sod)
{
    // CMS_PARTIAL holds back the signature until CMS_final, so that the content type and padding
    // can still be set. CMS_BINARY keeps the content's bytes unchanged.
    int flags = CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    ASN1_OBJECT* type = OBJ_txt2obj(contentType, 1);
    CMS_set1_eContentType(cms, type);
    ASN1_OBJECT_free(type);
    // CMS_KEY_PARAM makes the key context available, which the PSS padding below needs.
    CMS_SignerInfo* signer =
        CMS_add1_signer(cms, cert, key, digest, flags | (kind == SignerKind::RsaPss ? CMS_KEY_PARAM : 0));
    if (kind == SignerKind::RsaPss)
        EVP_PKEY_CTX_set_rsa_padding(CMS_SignerInfo_get0_pkey_ctx(signer), RSA_PKCS1_PSS_PADDING);
    BIO* in = BIO_new_mem_buf(content.data(), int(content.size()));
    CMS_final(cms, in, nullptr, CMS_BINARY);
    BIO_free(in);
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &der);
    Bytes bytes(der, der + length);
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    return sod ? Tlv(0x77, bytes) : bytes;
}
