// EF.SOD: a CMS SignedData (RFC 5652) in the LDS application tag 77,
// carrying the LDS security object and the Document Signer certificate.
#pragma once

#include "verify/LdsSecurityObject.h"
#include "verify/OpenSslPtr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SodContents {
    CmsPtr cms;
    LdsSecurityObject lds;
    X509Ptr signer;   // the Document Signer certificate; null when the SOD carries none
    // Issuer quirks seen in genuine documents, accepted because the content
    // parses as a security object: each is a sentence for a "note:" line.
    std::vector<std::string> quirks;
    // The signer identifier names no certificate of EF.SOD and the one
    // certificate there is taken instead; a sentence saying how they differ.
    // Accepted only when that certificate verifies the signature.
    std::string signerMismatch;
};

// Parses the whole file as read (tag 77, length, ContentInfo). False when
// the bytes are not a SignedData whose content is an LDS security object;
// nothing past the outer length is looked at. Content type id-data instead
// of the LDS security object's is accepted (and named in quirks) when the
// content parses as one.
bool ParseSod(const std::uint8_t* sod, std::size_t length, SodContents* out);

// The one signer's signature over its signed attributes (RSA PKCS#1 v1.5,
// RSA-PSS, ECDSA) and its messageDigest attribute against the content,
// under the signer policy (verify/SignerPolicy.h). refusal (optional)
// receives why a signature that verifies is refused by the policy.
bool VerifySodSignature(const SodContents& sod, std::string* refusal = nullptr);
