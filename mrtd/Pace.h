// PACE (ICAO Doc 9303 part 11, 4.4): MSE:Set AT, the four chained GENERAL
// AUTHENTICATE steps, session keys and tokens, with generic or integrated
// mapping on curves and prime fields, or chip authentication mapping. On
// success the passport's secure messaging carries the new keys.
#pragma once

#include "mrtd/CardAccess.h"
#include "mrtd/PaceCam.h"

#include <optional>
#include <string>

class RFPassport;

enum class PaceResult {
    Established,     // secure messaging with the PACE session keys
    WrongPassword,   // the chip refused our token, or its token is wrong
    Failed,          // anything else: refused set-up, malformed answers, transport
};

// What an established PACE session leaves for the steps after it.
struct PaceSessionFacts {
    PaceProtocol protocol;
    // Comp() of the chip's ephemeral public key: ID_PICC of terminal authentication.
    std::vector<unsigned char> idPicc;
    // Chip authentication mapping: what DG14's public key must confirm.
    std::optional<PaceCamEvidence> cam;
};

// password: an MRZ key or line (can false) or a Card Access Number (can true).
PaceResult RunPace(RFPassport& passport, const PaceProtocol& protocol, const std::string& password,
                   bool can);
// The same; facts (optional) receives what the established session leaves.
PaceResult RunPace(RFPassport& passport, const PaceProtocol& protocol, const std::string& password,
                   bool can, PaceSessionFacts* facts);
