// Chip Authentication (BSI TR-03110-1/-3, ICAO Doc 9303-11 6.2) under the
// running secure messaging: the terminal's ephemeral key sent with MSE:Set
// KAT, or with MSE:Set AT and GENERAL AUTHENTICATE; the key agreement with
// DG14's static key; secure messaging restarted with the derived keys and a
// zero counter. Version 1 proves the chip by its answer under the new keys,
// version 2 by its authentication token.
#pragma once

#include "mrtd/ChipAuthInfo.h"

class RFPassport;

enum class ChipAuthForm {
    Auto,                 // Set KAT for 3DES, Set AT + GENERAL AUTHENTICATE otherwise
    SetKat,               // MSE:Set KAT (3DES only)
    GeneralAuthenticate,  // MSE:Set AT + GENERAL AUTHENTICATE
};

enum class ChipAuthOutcome {
    Authenticated,   // secure messaging runs under the chip authentication keys
    Failed,          // the chip did not prove its key: a clone, or a broken chip
    Refused,         // the chip refused the command; the earlier session goes on
    NotSupported,    // DG14 offers nothing this build can run
};

enum class ChipAuthReason {
    None,
    NoChipAuthentication,   // no usable key (or none of a protocol's kind) in DG14
    UnusableKey,            // DG14's key is no element of its own group
    ChipRefused,            // a status word other than 9000 (6A80, 6A88 ...)
    WrongAnswer,            // a malformed answer, or a wrong token (version 2)
    NoAnswerUnderNewKeys,   // version 1: no verified answer under the new keys
    Transport,              // the exchange or its secure messaging failed
};

struct ChipAuthResult {
    ChipAuthOutcome outcome = ChipAuthOutcome::NotSupported;
    ChipAuthReason reason = ChipAuthReason::NoChipAuthentication;
    int status = 0;                     // the chip's or the exchange's status, when it decided
    ChipAuthProtocol protocol;          // what ran
    std::vector<unsigned char> terminalKey;       // our ephemeral public key as sent
    std::vector<unsigned char> terminalKeyComp;   // Comp() of it, signed in terminal authentication
};

ChipAuthResult RunChipAuthentication(RFPassport& passport, const ChipAuthOffer& offer,
                                     ChipAuthForm form = ChipAuthForm::Auto);
