// The CSCA certificates an operator trusts, and the Document Signer chain
// check against them.
#pragma once

#include "verify/OpenSslPtr.h"

#include <ctime>
#include <string>
#include <vector>

enum class ChainResult { Valid, Invalid, NoCsca, NotChecked };   // NotChecked: no Document Signer arrived

class CCscaStore {
public:
    // Loads path: one certificate file (DER or PEM, a PEM file may hold
    // several), a folder of such files (not descending into subfolders), or
    // an ICAO master list (a SignedData whose content lists CSCA
    // certificates; its own signature is not checked: the file is trusted
    // as the operator gives it, like a folder). False with a reason when
    // the path cannot be read or holds no certificate.
    bool Load(const std::string& path, std::string* error);
    bool Empty() const { return m_certs.empty(); }
    std::size_t Count() const { return m_certs.size(); }

    // The issuer is picked by key, not by name: a CSCA whose subject is the
    // Document Signer's issuer, whose key identifier is the one the
    // Document Signer names (when both carry one), and whose key verifies
    // the Document Signer certificate. NoCsca when none is; Invalid when a
    // CSCA claims to be the issuer by name and key identifier but its key
    // does not verify the certificate. Otherwise the chain to the issuer,
    // dates checked at the current time, under the signer policy (refusal,
    // optional, says why it refused); explicitly encoded EC domain
    // parameters are accepted when they are those of a named curve. at:
    // the time the dates are checked against, 0 for now.
    ChainResult Check(X509* documentSigner, std::string* refusal = nullptr, std::time_t at = 0) const;

private:
    bool LoadFile(const std::string& path, std::string* error);
    std::vector<X509Ptr> m_certs;
};

// The certificates of an ICAO CSCA master list (CMS SignedData with content
// type id-icao-cscaMasterList). False when der is not one.
bool ParseMasterList(const unsigned char* der, std::size_t length, std::vector<X509Ptr>* certs);
