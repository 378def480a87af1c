// EF.SOD: a CMS SignedData (RFC 5652) in the LDS application tag 77,
// carrying the LDS security object and the Document Signer certificate.
#pragma once

#include "verify/LdsSecurityObject.h"
#include "verify/OpenSslPtr.h"

#include <cstddef>
#include <cstdint>

struct SodContents {
    CmsPtr cms;
    LdsSecurityObject lds;
    X509Ptr signer;   // the Document Signer certificate; null when the SOD carries none
};

// Parses the whole file as read (tag 77, length, ContentInfo). False when
// the bytes are not a SignedData whose content is an LDS security object;
// nothing past the outer length is looked at.
bool ParseSod(const std::uint8_t* sod, std::size_t length, SodContents* out);

// The one signer's signature over its signed attributes (RSA PKCS#1 v1.5,
// RSA-PSS, ECDSA) and its messageDigest attribute against the content.
bool VerifySodSignature(const SodContents& sod);
