// CV certificates through OpenPACE's CVC_CERT: one parse, then the fields
// the chain and the protocol need, copied out.
#include "mrtd/CvCertificate.h"

#include "mrtd/Der.h"

#include <eac/cv_cert.h>
#include <eac/eac.h>
#include <openssl/err.h>

#include <memory>
#include <mutex>

namespace {

struct CertFree {
    void operator()(CVC_CERT* c) const { CVC_CERT_free(c); }
};

// OpenPACE's object identifiers, registered once for the process.
void InitOpenPace()
{
    static std::once_flag once;
    std::call_once(once, [] { EAC_init(); });
}

std::string Text(const ASN1_STRING* string)
{
    if (string == nullptr)
        return {};
    const unsigned char* data = ASN1_STRING_get0_data(string);
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(ASN1_STRING_length(string)));
}

// Six unpacked BCD digits YYMMDD.
bool Date(const ASN1_OCTET_STRING* date, std::string* out)
{
    if (date == nullptr || ASN1_STRING_length(date) != 6)
        return false;
    const unsigned char* digits = ASN1_STRING_get0_data(date);
    out->clear();
    for (int i = 0; i < 6; ++i) {
        if (digits[i] > 9)
            return false;
        out->push_back(static_cast<char>('0' + digits[i]));
    }
    return true;
}

std::vector<unsigned char> Bytes(const ASN1_STRING* string)
{
    if (string == nullptr)
        return {};
    const unsigned char* data = ASN1_STRING_get0_data(string);
    return std::vector<unsigned char>(data, data + ASN1_STRING_length(string));
}

bool RoleOf(const CVC_CHAT* chat, CvRole* role, unsigned char* rights)
{
    if (chat == nullptr || chat->relative_authorization == nullptr ||
        ASN1_STRING_length(chat->relative_authorization) < 1)
        return false;
    switch (CVC_get_role(chat)) {
    case CVC_Terminal: *role = CvRole::Terminal; break;
    case CVC_DocVer: *role = CvRole::DvForeign; break;
    case CVC_DV: *role = CvRole::DvDomestic; break;
    case CVC_CVCA: *role = CvRole::Cvca; break;
    default: return false;
    }
    const int length = ASN1_STRING_length(chat->relative_authorization);
    *rights = ASN1_STRING_get0_data(chat->relative_authorization)[length - 1];
    return true;
}

} // namespace

bool ParseCvCertificate(const unsigned char* der, std::size_t length, CvCertificate* out)
{
    InitOpenPace();
    if (der == nullptr || length < 4 || length > 0x10000 || der[0] != 0x7F || der[1] != 0x21)
        return false;
    const unsigned char* p = der;
    std::unique_ptr<CVC_CERT, CertFree> cert(CVC_d2i_CVC_CERT(nullptr, &p, static_cast<long>(length)));
    ERR_clear_error();
    if (!cert || p != der + length || cert->body == nullptr || cert->body->public_key == nullptr ||
        CVC_get_profile_identifier(cert.get()) != 0)
        return false;
    CvCertificate parsed;
    const CVC_CERT_BODY* body = cert->body;
    parsed.der.assign(der, der + length);
    parsed.car = Text(body->certificate_authority_reference);
    parsed.chr = Text(body->certificate_holder_reference);
    if (parsed.car.empty() || parsed.chr.empty() || !RoleOf(body->chat, &parsed.role, &parsed.rights) ||
        !Date(body->certificate_effective_date, &parsed.effective) ||
        !Date(body->certificate_expiration_date, &parsed.expiry))
        return false;
    const ASN1_OBJECT* oid = body->public_key->oid;
    if (oid == nullptr || OBJ_length(oid) == 0)
        return false;
    parsed.keyOid.assign(OBJ_get0_data(oid), OBJ_get0_data(oid) + OBJ_length(oid));
    // The EC public point, else the RSA modulus.
    parsed.publicValue = body->public_key->cont6 != nullptr ? Bytes(body->public_key->cont6)
                                                            : Bytes(body->public_key->cont1);
    *out = std::move(parsed);
    return true;
}

std::vector<unsigned char> CvCertificateContent(const CvCertificate& certificate)
{
    // 7F21, then its length, then the content.
    const std::vector<unsigned char>& der = certificate.der;
    std::uint32_t header = 2;
    std::uint32_t length = 0;
    if (!DerReadLength(der.data(), static_cast<std::uint32_t>(der.size()), &header, &length))
        return {};
    return std::vector<unsigned char>(der.begin() + static_cast<long>(header), der.end());
}
