/*
 * Takes EF.SOD apart and checks its one signature. ParseSod strips the outer tag, decodes the CMS
 * structure, has the security object inside it parsed and picks the Document Signer certificate;
 * VerifySodSignature works on the SodContents this fills. The check compares the content with the
 * messageDigest attribute, then verifies the signature with the certificate's key, and applies the
 * signer policy last, so a refusal text is given only for a signature that verifies. Both entry
 * points clear OpenSSL's error queue for the thread before they return.
 */
#include "verify/Sod.h"

#include "verify/SignerPolicy.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// id-icao-ldsSecurityObject
constexpr const char* kLdsSecurityObjectOid = "2.23.136.1.1.1";
constexpr int kSodTag = 0x17;   // [APPLICATION 23], the byte 77

// The value of the outer tag 77, or null.
const std::uint8_t* SodValue(const std::uint8_t* sod, std::size_t length, long* valueLength)
{
    // A tag and a length take at least two bytes; the upper bound keeps the cast to long exact
    // where long has 32 bits.
    if (sod == nullptr || length < 2 || length > 0x7FFFFFFF)
        return nullptr;
    const unsigned char* p = sod;
    int tag = 0, cls = 0;
    const int flags = ASN1_get_object(&p, valueLength, &tag, &cls, static_cast<long>(length));
    // Equality rather than a mask also refuses an indefinite length (bit 0x01), so valueLength is
    // a real length for the caller to add to p.
    if ((flags & 0x80) != 0 || flags != V_ASN1_CONSTRUCTED || tag != kSodTag || cls != V_ASN1_APPLICATION)
        return nullptr;
    return p;
}

bool IsLdsSecurityObject(const ASN1_OBJECT* type)
{
    char text[64];
    return type != nullptr && OBJ_obj2txt(text, sizeof text, type, 1) > 0 &&
           std::strcmp(text, kLdsSecurityObjectOid) == 0;
}

// A name's attributes as (type, value bytes), sorted: equal for two names
// that hold the same attributes in another order.
std::vector<std::pair<std::string, std::string>> Attributes(const X509_NAME* name)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        char type[80] = {};
        OBJ_obj2txt(type, sizeof type, X509_NAME_ENTRY_get_object(entry), 1);
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        // The string type is not kept, so the same bytes as UTF8String and as PrintableString
        // compare equal.
        attributes.emplace_back(type, std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                                  std::size_t(ASN1_STRING_length(value))));
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

// How the signer identifier differs from the certificate taken as the signer.
std::string SignerMismatch(CMS_SignerInfo* signer, X509* cert)
{
    ASN1_OCTET_STRING* keyId = nullptr;
    X509_NAME* issuer = nullptr;
    ASN1_INTEGER* serial = nullptr;
    // The identifier is either a key identifier or an issuer with a serial number. The pointers
    // still belong to signer and must not be freed.
    if (CMS_SignerInfo_get0_signer_id(signer, &keyId, &issuer, &serial) != 1)
        return "the signer identifier cannot be read";
    // Must come before the comparisons below: with a key identifier, issuer and serial stay null.
    if (keyId != nullptr)
        return "the signer identifier's key identifier is not the certificate's";
    if (ASN1_INTEGER_cmp(serial, X509_get0_serialNumber(cert)) != 0)
        return "the signer identifier names another serial number than the certificate's";
    // FindSigner calls this after the identifier failed to match, and the serial numbers agree by
    // now, so the difference lies in the issuer name.
    if (Attributes(issuer) == Attributes(X509_get_issuer_name(cert)))
        return "the signer identifier names the issuer with its attributes in another order than the certificate";
    return "the signer identifier names another issuer than the certificate's";
}

// The certificate the signer identifier names; else, when EF.SOD carries
// exactly one, that one, with how the identifier differs from it.
X509* FindSigner(CMS_ContentInfo* cms, CMS_SignerInfo* signer, std::string* mismatch)
{
    // Returns a new stack holding its own reference to each certificate, or null when there are
    // none.
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    X509* found = nullptr;
    for (int i = 0; certs != nullptr && i < sk_X509_num(certs) && found == nullptr; ++i)
        if (CMS_SignerInfo_cert_cmp(signer, sk_X509_value(certs, i)) == 0)
            found = X509_dup(sk_X509_value(certs, i));
    // With two or more certificates and no match none is picked, and the signature check then
    // fails for want of a signer.
    if (found == nullptr && certs != nullptr && sk_X509_num(certs) == 1) {
        found = X509_dup(sk_X509_value(certs, 0));
        *mismatch = SignerMismatch(signer, found);
    }
    // Releases the stack and its references; found is a separate copy and stays valid.
    sk_X509_pop_free(certs, X509_free);
    return found;
}

// Null for no signer and for several. The result points into cms and lives as long as it does.
CMS_SignerInfo* OnlySigner(CMS_ContentInfo* cms)
{
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    return signers != nullptr && sk_CMS_SignerInfo_num(signers) == 1 ? sk_CMS_SignerInfo_value(signers, 0)
                                                                       : nullptr;
}

const ASN1_OCTET_STRING* Content(CMS_ContentInfo* cms)
{
    // OpenSSL returns the address of the content pointer inside cms; that pointer is itself null
    // when the content is detached.
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    return content != nullptr ? *content : nullptr;
}

bool ParseSodContents(const std::uint8_t* sod, std::size_t length, SodContents* out)
{
    *out = {};
    long valueLength = 0;
    const unsigned char* p = SodValue(sod, length, &valueLength);
    if (p == nullptr)
        return false;
    // Taken before decoding, which moves p; comparing the two afterwards refuses bytes between the
    // ContentInfo and the end of tag 77.
    const unsigned char* end = p + valueLength;
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, valueLength));
    if (!cms || p != end || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return false;
    const ASN1_OBJECT* type = CMS_get0_eContentType(cms.get());
    const bool plainData = OBJ_obj2nid(type) == NID_pkcs7_data;
    if (!IsLdsSecurityObject(type) && !plainData)
        return false;
    const ASN1_OCTET_STRING* content = Content(cms.get());
    // The type id-data says nothing about what it holds, so this parse is what decides whether
    // such content is accepted.
    if (content == nullptr ||
        !ParseLdsSecurityObject(ASN1_STRING_get0_data(content), std::size_t(ASN1_STRING_length(content)), &out->lds))
        return false;
    if (plainData)
        out->quirks.push_back("EF.SOD's content type is id-data, not the LDS security object's; "
                              "the content is an LDS security object");
    CMS_SignerInfo* signer = OnlySigner(cms.get());
    // Having no single signer does not fail the parse: the hashes stay readable, signer stays null
    // and CheckSodSignature returns false.
    if (signer != nullptr)
        out->signer.reset(FindSigner(cms.get(), signer, &out->signerMismatch));
    // Hands over ownership without moving the CMS object itself.
    out->cms = std::move(cms);
    return true;
}

const EVP_MD* SignerDigest(CMS_SignerInfo* signer)
{
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digestAlgorithm, nullptr);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, digestAlgorithm);
    // Null for a digest OpenSSL does not know; the callers test for it.
    return EVP_get_digestbyobj(oid);
}

// The digest a PSS signature names in its parameters (SHA-1 when absent).
int PssDigest(const X509_ALGOR* algorithm)
{
    const ASN1_OBJECT* oid = nullptr;
    int type = 0;
    const void* value = nullptr;
    X509_ALGOR_get0(&oid, &type, &value, algorithm);
    if (type != V_ASN1_SEQUENCE)
        return NID_sha1;
    const auto* sequence = static_cast<const ASN1_STRING*>(value);
    const unsigned char* p = ASN1_STRING_get0_data(sequence);
    RSA_PSS_PARAMS* params = d2i_RSA_PSS_PARAMS(nullptr, &p, ASN1_STRING_length(sequence));
    // Parameters that do not decode give NID_undef, which TrustedDigest refuses.
    if (params == nullptr)
        return NID_undef;
    // An omitted hash field means the default, SHA-1, just as absent parameters do.
    int nid = NID_sha1;
    if (params->hashAlgorithm != nullptr)
        nid = OBJ_obj2nid(params->hashAlgorithm->algorithm);
    RSA_PSS_PARAMS_free(params);
    return nid;
}

// Empty when the signer's digests, key and certificate are trusted.
std::string PolicyRefusal(CMS_SignerInfo* signer, X509* cert)
{
    const EVP_MD* md = SignerDigest(signer);
    if (md == nullptr || !TrustedDigest(EVP_MD_get_type(md)))
        return std::string("the signature's digest is ") + (md != nullptr ? EVP_MD_get0_name(md) : "unknown");
    X509_ALGOR* signatureAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, nullptr, &signatureAlgorithm);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, signatureAlgorithm);
    // PSS names its digest only in the parameters, so the lookup by algorithm below finds none for
    // it.
    if (OBJ_obj2nid(oid) == NID_rsassaPss && !TrustedDigest(PssDigest(signatureAlgorithm)))
        return "the PSS signature's digest is not trusted";
    int signatureDigest = NID_undef;
    // An algorithm such as ecdsa-with-SHA256 fixes a digest, which is tested here; plain
    // rsaEncryption names none, so for it the digest algorithm tested above decides.
    if (OBJ_find_sigid_algs(OBJ_obj2nid(oid), &signatureDigest, nullptr) == 1 && signatureDigest != NID_undef &&
        !TrustedDigest(signatureDigest))
        return "the signature algorithm's digest is not trusted";
    return DocumentSignerRefusal(cert);
}

bool MessageDigestMatches(CMS_SignerInfo* signer, const ASN1_OCTET_STRING* content)
{
    const EVP_MD* md = SignerDigest(signer);
    // The position -3 makes OpenSSL return null unless the attribute occurs exactly once and with
    // exactly one value.
    const auto* attribute = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
        signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    if (md == nullptr || attribute == nullptr)
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(ASN1_STRING_get0_data(content), std::size_t(ASN1_STRING_length(content)), digest, &size, md,
                   nullptr) != 1)
        return false;
    // The length is compared first, so memcmp reads only bytes that both sides have.
    return ASN1_STRING_length(attribute) == int(size) &&
           std::memcmp(ASN1_STRING_get0_data(attribute), digest, size) == 0;
}

bool CheckSodSignature(const SodContents& sod, std::string* refusal)
{
    if (!sod.cms || !sod.signer)
        return false;
    CMS_SignerInfo* signer = OnlySigner(sod.cms.get());
    const ASN1_OCTET_STRING* content = Content(sod.cms.get());
    // The signature covers the signed attributes, not the content. This step ties the content to
    // them; without it, changed content would still verify.
    if (signer == nullptr || content == nullptr || !MessageDigestMatches(signer, content))
        return false;
    // CMS_SignerInfo_verify needs the certificate attached for its key. This changes the CMS
    // object although sod is const, so one SodContents must not be verified by two threads at
    // once.
    CMS_SignerInfo_set1_signer_cert(signer, sod.signer.get());
    const bool valid = CMS_SignerInfo_verify(signer) == 1;
    // Detached on both outcomes, before the result is looked at.
    CMS_SignerInfo_set1_signer_cert(signer, nullptr);
    if (!valid)
        return false;
    *refusal = PolicyRefusal(signer, sod.signer.get());
    // False with a text means the policy refused a valid signature; false without one means the
    // signature could not be checked or did not hold.
    return refusal->empty();
}

} // namespace

bool ParseSod(const std::uint8_t* sod, std::size_t length, SodContents* out)
{
    const bool parsed = ParseSodContents(sod, length, out);
    ERR_clear_error();   // a refused SOD leaves nothing in the thread's error queue
    return parsed;
}

bool VerifySodSignature(const SodContents& sod, std::string* refusal)
{
    std::string reason;
    const bool valid = CheckSodSignature(sod, &reason);
    // Written on every outcome, so no text from an earlier call remains.
    if (refusal != nullptr)
        *refusal = reason;
    ERR_clear_error();
    return valid;
}
