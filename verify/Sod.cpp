#include "verify/Sod.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstring>

namespace {

// id-icao-ldsSecurityObject
constexpr const char* kLdsSecurityObjectOid = "2.23.136.1.1.1";
constexpr int kSodTag = 0x17;   // [APPLICATION 23], the byte 77

// The value of the outer tag 77, or null.
const std::uint8_t* SodValue(const std::uint8_t* sod, std::size_t length, long* valueLength)
{
    if (sod == nullptr || length < 2 || length > 0x7FFFFFFF)
        return nullptr;
    const unsigned char* p = sod;
    int tag = 0, cls = 0;
    const int flags = ASN1_get_object(&p, valueLength, &tag, &cls, static_cast<long>(length));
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

X509* FindSigner(CMS_ContentInfo* cms, CMS_SignerInfo* signer)
{
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    X509* found = nullptr;
    for (int i = 0; certs != nullptr && i < sk_X509_num(certs) && found == nullptr; ++i)
        if (CMS_SignerInfo_cert_cmp(signer, sk_X509_value(certs, i)) == 0)
            found = X509_dup(sk_X509_value(certs, i));
    sk_X509_pop_free(certs, X509_free);
    return found;
}

CMS_SignerInfo* OnlySigner(CMS_ContentInfo* cms)
{
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    return signers != nullptr && sk_CMS_SignerInfo_num(signers) == 1 ? sk_CMS_SignerInfo_value(signers, 0)
                                                                       : nullptr;
}

const ASN1_OCTET_STRING* Content(CMS_ContentInfo* cms)
{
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
    const unsigned char* end = p + valueLength;
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, valueLength));
    if (!cms || p != end || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
        !IsLdsSecurityObject(CMS_get0_eContentType(cms.get())))
        return false;
    const ASN1_OCTET_STRING* content = Content(cms.get());
    if (content == nullptr ||
        !ParseLdsSecurityObject(ASN1_STRING_get0_data(content), std::size_t(ASN1_STRING_length(content)), &out->lds))
        return false;
    CMS_SignerInfo* signer = OnlySigner(cms.get());
    if (signer != nullptr)
        out->signer.reset(FindSigner(cms.get(), signer));
    out->cms = std::move(cms);
    return true;
}

bool MessageDigestMatches(CMS_SignerInfo* signer, const ASN1_OCTET_STRING* content)
{
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digestAlgorithm, nullptr);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, digestAlgorithm);
    const EVP_MD* md = EVP_get_digestbyobj(oid);
    const auto* attribute = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
        signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    if (md == nullptr || attribute == nullptr)
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(ASN1_STRING_get0_data(content), std::size_t(ASN1_STRING_length(content)), digest, &size, md,
                   nullptr) != 1)
        return false;
    return ASN1_STRING_length(attribute) == int(size) &&
           std::memcmp(ASN1_STRING_get0_data(attribute), digest, size) == 0;
}

bool CheckSodSignature(const SodContents& sod)
{
    if (!sod.cms || !sod.signer)
        return false;
    CMS_SignerInfo* signer = OnlySigner(sod.cms.get());
    const ASN1_OCTET_STRING* content = Content(sod.cms.get());
    if (signer == nullptr || content == nullptr || !MessageDigestMatches(signer, content))
        return false;
    CMS_SignerInfo_set1_signer_cert(signer, sod.signer.get());
    const bool valid = CMS_SignerInfo_verify(signer) == 1;
    CMS_SignerInfo_set1_signer_cert(signer, nullptr);
    return valid;
}

} // namespace

bool ParseSod(const std::uint8_t* sod, std::size_t length, SodContents* out)
{
    const bool parsed = ParseSodContents(sod, length, out);
    ERR_clear_error();   // a refused SOD leaves nothing in the thread's error queue
    return parsed;
}

bool VerifySodSignature(const SodContents& sod)
{
    const bool valid = CheckSodSignature(sod);
    ERR_clear_error();
    return valid;
}
