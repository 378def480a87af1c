// ICAO Doc 9303-12 CSCA master list: CscaMasterList ::= SEQUENCE {
//   version INTEGER, certList SET OF Certificate } inside a SignedData.
#include "verify/CscaStore.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <cstring>

namespace {

constexpr const char* kMasterListOid = "2.23.136.1.1.2";

// Steps into one element with the wanted universal tag; false otherwise.
bool Enter(const unsigned char** p, long* length, int wantedTag, bool constructed, long remaining)
{
    int tag = 0, cls = 0;
    const int flags = ASN1_get_object(p, length, &tag, &cls, remaining);
    // Bit 0x80 marks a header that cannot be read or a length beyond the remaining bytes, 0x01 an
    // indefinite length. Both are refused because the caller computes the element's end from
    // length.
    return (flags & 0x80) == 0 && (flags & 0x01) == 0 && tag == wantedTag && cls == V_ASN1_UNIVERSAL &&
           ((flags & V_ASN1_CONSTRUCTED) != 0) == constructed;
}

bool ReadCertificates(const unsigned char* p, long length, std::vector<X509Ptr>* certs)
{
    const unsigned char* end = p + length;
    long value = 0;
    // Enter moves p past the header only, so p + value is the end of the contents and must meet
    // the end of the input.
    if (!Enter(&p, &value, V_ASN1_SEQUENCE, true, length) || p + value != end)
        return false;
    long versionLength = 0;
    if (!Enter(&p, &versionLength, V_ASN1_INTEGER, false, end - p))
        return false;
    // Steps over the version's contents to reach the SET.
    p += versionLength;
    long setLength = 0;
    // The SET must end where the sequence does, so no further element may follow it.
    if (p >= end || !Enter(&p, &setLength, V_ASN1_SET, true, end - p) || p + setLength != end)
        return false;
    // Collected apart, so a certificate that fails to decode leaves certs as it was and the ones
    // already decoded are freed.
    std::vector<X509Ptr> found;
    while (p < end) {
        // Moves p past the certificate, which is what advances the loop.
        X509* cert = d2i_X509(nullptr, &p, end - p);
        if (cert == nullptr)
            return false;
        found.emplace_back(cert);
    }
    for (X509Ptr& cert : found)
        certs->push_back(std::move(cert));
    return true;
}

} // namespace

bool ParseMasterList(const unsigned char* der, std::size_t length, std::vector<X509Ptr>* certs)
{
    if (der == nullptr || length == 0 || length > 0x7FFFFFFF)
        return false;
    const unsigned char* p = der;
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(length)));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return false;
    char type[64];
    const ASN1_OBJECT* contentType = CMS_get0_eContentType(cms.get());
    // The last argument asks for the dotted number even if OpenSSL has a name for the type.
    if (contentType == nullptr || OBJ_obj2txt(type, sizeof type, contentType, 1) <= 0 ||
        std::strcmp(type, kMasterListOid) != 0)
        return false;
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    // The inner pointer is null when the SignedData carries no content.
    if (content == nullptr || *content == nullptr)
        return false;
    return ReadCertificates(ASN1_STRING_get0_data(*content), ASN1_STRING_length(*content), certs);
}
