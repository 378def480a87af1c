// The verification step after a passport read: collects the files the read
// delivers, then checks EF.SOD, the Document Signer chain, active
// authentication (INTERNAL AUTHENTICATE on the open session) and the MRZ key.
#pragma once

#include "verify/CscaStore.h"
#include "verify/VerifyReport.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class RFPassport;

constexpr unsigned short FID_SOD = 0x011D;
constexpr unsigned short FID_DG14 = 0x010E;
constexpr unsigned short FID_DG15 = 0x010F;

class CDocumentVerifier {
public:
    // csca: loaded certificates (may be empty: then "chain: no CSCA").
    explicit CDocumentVerifier(CCscaStore csca) : m_csca(std::move(csca)) {}

    // Forgets the files of the previous document.
    void BeginDocument();
    // One elementary file read whole (its announced length), by identifier.
    void OnFileRead(unsigned short fileId, const std::uint8_t* data, std::uint32_t length);
    // Runs every check; session must still hold the document's secure
    // messaging for active authentication (and for DG14 when DG15 holds an
    // EC key and DG14 was not read).
    VerifyReport Verify(RFPassport& session, const std::string& mrzKey);

private:
    AaResult ActiveAuthentication(RFPassport& session);
    const std::vector<std::uint8_t>* File(unsigned short fileId) const;

    CCscaStore m_csca;
    std::vector<unsigned short> m_order;                         // data groups, in the order read
    std::map<unsigned short, std::vector<std::uint8_t>> m_files;
};

// INTERNAL AUTHENTICATE (00 88 00 00, the challenge, Le 256) under secure
// messaging; 0x9000 with the chip's signature.
int SendInternalAuthenticate(RFPassport& session, const std::uint8_t* challenge, std::size_t challengeLength,
                             std::vector<std::uint8_t>* signature);
