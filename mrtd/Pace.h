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
    // Comp() of the terminal's ephemeral public key: what terminal
    // authentication signs when PACE's chip authentication mapping has
    // already proved the chip (no chip authentication follows).
    std::vector<unsigned char> terminalKeyComp;
    // Chip authentication mapping: what DG14's public key must confirm.
    std::optional<PaceCamEvidence> cam;
};

// password: an MRZ key or line (can false) or a Card Access Number (can true).
// failure (optional) receives why the run did not establish secure messaging
// ("MSE:Set AT answered 6A80"), empty when it did.
PaceResult RunPace(RFPassport& passport, const PaceProtocol& protocol, const std::string& password,
                   bool can, std::string* failure = nullptr);
// The same; facts (optional) receives what the established session leaves.
PaceResult RunPace(RFPassport& passport, const PaceProtocol& protocol, const std::string& password,
                   bool can, PaceSessionFacts* facts, std::string* failure = nullptr);
