// The verification step after a passport read: collects the files the read
// delivers, names the further files it needs whatever EF.COM says (those
// the security object lists that the checks use), runs active
// authentication (INTERNAL AUTHENTICATE on the open session), then checks
// EF.SOD, the Document Signer chain and the MRZ key.
#pragma once

#include "mrtd/DataGroups.h"
#include "verify/CscaStore.h"
#include "verify/Sod.h"
#include "verify/VerifyReport.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class RFPassport;

class CDocumentVerifier {
public:
    // csca: loaded certificates (may be empty: then "chain: no CSCA").
    explicit CDocumentVerifier(CCscaStore csca) : m_csca(std::move(csca)) {}

    // Forgets the files of the previous document.
    void BeginDocument();
    // One elementary file read whole (its announced length), by identifier.
    void OnFileRead(unsigned short fileId, const std::uint8_t* data, std::uint32_t length);
    // The next file the checks need that has not been read: DG14 first
    // when the security object lists it (chip authentication runs once it
    // is in), DG1 and DG15 when the security object lists them, DG14 when
    // DG15 holds an EC key.
    std::optional<unsigned short> NextFileNeeded() const;
    // True when the security object lists data group n.
    bool SodLists(int dataGroup) const;
    // The outcome of chip authentication (or of the check of PACE's chip
    // authentication mapping) and of terminal authentication, as the read ran them.
    void SetChipAuthentication(CaResult result) { m_ca = result; }
    void SetTerminalAuthentication(TaResult result) { m_ta = result; }
    // True when DG15 was read: active authentication is due.
    bool HasActiveAuthenticationKey() const;
    // INTERNAL AUTHENTICATE with a fresh challenge on the session's secure
    // messaging. 0 when the chip answered (valid or not), else the status
    // of the exchange that broke (a PC/SC code, or 1 when the secure
    // messaging failed or had already ended): the answer was not checked.
    int ActiveAuthenticate(RFPassport& session);
    // Runs the remaining checks. complete: the read was not broken by the
    // card or the link; mrzKey: the key that opened the document, empty
    // when a Card Access Number did.
    VerifyReport Verify(const std::string& mrzKey, bool complete);

private:
    const std::vector<std::uint8_t>* File(unsigned short fileId) const;
    const SodContents* Sod() const;   // parsed once per document; null when absent or malformed
    AaResult ActiveAuthenticationResult(const SodContents* sod, bool complete) const;

    CCscaStore m_csca;
    std::vector<unsigned short> m_order;                         // data groups, in the order read
    std::map<unsigned short, std::vector<std::uint8_t>> m_files;
    mutable std::optional<SodContents> m_sod;
    mutable bool m_sodParsed = false;
    AaResult m_aa = AaResult::NotSupported;
    bool m_aaDone = false;   // ActiveAuthenticate ran for this document
    CaResult m_ca = CaResult::NotOffered;
    TaResult m_ta = TaResult::NotAsked;
};

// INTERNAL AUTHENTICATE (00 88 00 00, the challenge, Le 256) under secure
// messaging; 0x9000 with the chip's signature.
int SendInternalAuthenticate(RFPassport& session, const std::uint8_t* challenge, std::size_t challengeLength,
                             std::vector<std::uint8_t>* signature);
