// The terminal's credentials for terminal authentication: one folder with
// the CV certificates (*.cvcert, DER: DV, Inspection System, optionally
// CVCA link certificates) and the Inspection System's private key
// (*.pkcs8, DER PKCS #8 or PEM), as OpenPACE's cvc-create writes them. The
// chain is ordered by the certificates themselves, from the CAR the chip
// names: file names carry no meaning. The key is never logged.
#pragma once

#include "mrtd/CvCertificate.h"

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

struct EacKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct EacTerminal {
    std::vector<CvCertificate> certificates;
    std::shared_ptr<EVP_PKEY> key;
};

enum class EacFolderStatus {
    Loaded,
    NoFolder,                // the folder cannot be read
    NoTerminalCertificate,   // no *.cvcert with a terminal's role
    NoKey,                   // no readable private key
};

// Loads the folder. With several keys, the one whose public half is the
// terminal certificate's is taken; with one key, that key (the chip judges
// whether it fits). Files that do not parse are skipped.
EacFolderStatus LoadEacTerminal(const std::string& folder, EacTerminal* terminal);

// The chain from a CVCA the chip trusts (its CAR) to a terminal
// certificate: link certificates, the DV certificate, the terminal's; each
// certificate's CAR is the CHR of the one before. Empty when there is none.
std::vector<const CvCertificate*> EacChain(const EacTerminal& terminal, const std::string& trustedCar);
