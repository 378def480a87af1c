// What the virtual travel document offers of Extended Access Control: chip
// authentication with DG14's key, terminal authentication against a CVCA of
// its own, and the fingerprints (DG3) and iris (DG4) behind it.
#pragma once

#include "sim/Bytes.h"
#include "sim/PaceConfig.h"

#include <memory>
#include <string>

class CChipAuthKey;

struct EacConfig {
    // Chip authentication: the static key (null: none), the cipher and key
    // ID DG14 names (3DES when it names no cipher).
    std::shared_ptr<const CChipAuthKey> caKey;
    PaceCipherKind caCipher = PaceCipherKind::Tdes;
    Bytes caKeyId;                  // empty: DG14 gives none
    // Terminal authentication: the CVCA certificate the chip trusts (empty:
    // none) and the chip's current date (YYMMDD; empty: the CVCA's
    // effective date), which the effective dates of accepted certificates
    // move forward as on real chips.
    Bytes cvca;
    std::string date;

    bool ChipAuthentication() const { return caKey != nullptr; }
    bool TerminalAuthentication() const { return !cvca.empty(); }
};

// Reads the cipher and key ID of chip authentication out of DG14 (tag 6E):
// its ChipAuthenticationInfo, or 3DES without one. False when DG14 names
// no ChipAuthenticationPublicKeyInfo.
bool ChipAuthFromDg14(const Bytes& dg14, EacConfig* config);
