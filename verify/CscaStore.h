// The CSCA certificates an operator trusts, and the Document Signer chain
// check against them.
#pragma once

#include "verify/OpenSslPtr.h"

#include <string>
#include <vector>

enum class ChainResult { Valid, Invalid, NoCsca };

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

    // NoCsca when no CSCA's subject is the Document Signer's issuer;
    // otherwise the chain to those CSCAs, dates checked at the current time.
    ChainResult Check(X509* documentSigner) const;

private:
    bool LoadFile(const std::string& path, std::string* error);
    std::vector<X509Ptr> m_certs;
};

// The certificates of an ICAO CSCA master list (CMS SignedData with content
// type id-icao-cscaMasterList). False when der is not one.
bool ParseMasterList(const unsigned char* der, std::size_t length, std::vector<X509Ptr>* certs);
