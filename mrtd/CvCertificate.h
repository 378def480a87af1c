// Card-verifiable certificates of terminal authentication (BSI TR-03110-3
// C, the ISO/IEC 7816-8 profile), parsed by OpenPACE.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class CvRole { Terminal, DvForeign, DvDomestic, Cvca };

struct CvCertificate {
    std::vector<unsigned char> der;          // 7F21 { 7F4E body, 5F37 signature }
    std::string car;                         // certification authority reference
    std::string chr;                         // certificate holder reference
    CvRole role = CvRole::Terminal;
    unsigned char rights = 0;                // last byte of the relative authorization
    std::string effective;                   // YYMMDD
    std::string expiry;                      // YYMMDD
    std::vector<unsigned char> keyOid;       // the public key's id-TA-... OID (DER value)
    std::vector<unsigned char> publicValue;  // the EC point (86) or the RSA modulus (81)
};

// False when the bytes are not one whole CV certificate of profile 0.
bool ParseCvCertificate(const unsigned char* der, std::size_t length, CvCertificate* out);

// What PSO:Verify Certificate carries: the content of 7F21 (body and signature).
std::vector<unsigned char> CvCertificateContent(const CvCertificate& certificate);
