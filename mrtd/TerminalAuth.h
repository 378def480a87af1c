// Terminal Authentication version 1 (BSI TR-03110-1/-3, ICAO Doc 9303-11
// 7.1) after chip authentication, under its secure messaging: MSE:Set DST
// and PSO:Verify Certificate for each link of the chain, MSE:Set AT with
// the terminal's CHR, GET CHALLENGE, and EXTERNAL AUTHENTICATE with the
// terminal key's signature over ID_PICC || r_PICC || Comp(PK_PCD).
#pragma once

#include "mrtd/EacTerminal.h"

#include <string>
#include <vector>

class RFPassport;

enum class TerminalAuthOutcome {
    Authenticated,   // the chip accepted the chain and the signature
    Refused,         // the chip refused a certificate or the signature
    NotConfigured,   // no credentials, or no chain to a CVCA the chip trusts
    Failed,          // the exchange or its secure messaging broke
};

enum class TerminalAuthReason {
    None,
    NoChain,              // no path from the chip's CVCA to a terminal certificate
    CertificateRefused,   // MSE:Set DST or PSO:Verify Certificate (refusedCertificate)
    TerminalRefused,      // MSE:Set AT
    ChallengeRefused,     // GET CHALLENGE, or an answer without 8 bytes
    SignatureRefused,     // EXTERNAL AUTHENTICATE
    SigningFailed,        // the key cannot sign with the certificate's algorithm
    Transport,
};

struct TerminalAuthResult {
    TerminalAuthOutcome outcome = TerminalAuthOutcome::NotConfigured;
    TerminalAuthReason reason = TerminalAuthReason::NoChain;
    int status = 0;                        // the chip's or the exchange's status, when it decided
    std::string refusedCertificate;        // CHR of the certificate the chip refused
    std::vector<std::string> chain;        // CHRs of the chain sent, in order
    // The read rights the chain grants (bit 0 DG3, bit 1 DG4): what the
    // chip opens once it accepts the signature, so a reader asks for no
    // file the chip would refuse.
    unsigned char rights = 0;
};

// ID_PICC when PACE opened the document is Comp() of the chip's ephemeral
// PACE key (PaceSessionFacts::idPicc); after BAC it is the document number
// with its check digit, which this gives from the MRZ key or text (empty
// when the text is no MRZ).
std::vector<unsigned char> IdPiccFromMrz(const std::string& mrz);

// EF.CVCA (011C in the application, protected): the CARs of the CVCA keys
// the chip trusts, in its order. False when the file cannot be read.
bool ReadTrustedCars(RFPassport& passport, std::vector<std::string>* cars);

// The signature TA asks for, with the algorithm the terminal certificate
// names (id-TA-ECDSA-SHA-*: plain r || s; id-TA-RSA-v1-5-*, -PSS-*); empty
// when the key does not fit it.
std::vector<unsigned char> TerminalSignature(EVP_PKEY* key, const std::vector<unsigned char>& taOid,
                                             const std::vector<unsigned char>& message);

// terminalKeyComp: Comp() of the terminal's ephemeral key of chip authentication.
TerminalAuthResult RunTerminalAuthentication(RFPassport& passport, const EacTerminal& terminal,
                                             const std::vector<std::string>& trustedCars,
                                             const std::vector<unsigned char>& idPicc,
                                             const std::vector<unsigned char>& terminalKeyComp);
