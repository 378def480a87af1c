// What the access step of a read did: the protocol that opened the
// document (or that it did not open), with the password, the PACE protocol
// and curve, what EF.CardAccess said, and why a PACE run failed.
#pragma once

#include <string>

enum class AccessProtocol { None, Bac, Pace };

struct DocumentAccessReport {
    AccessProtocol protocol = AccessProtocol::None;   // None: the document did not open
    bool can = false;                 // the password was a Card Access Number
    bool probed = false;              // EF.CardAccess was looked at
    bool cardAccess = false;          // ... and read
    bool paceTried = false;           // a PACE run was started
    std::string paceProtocol;         // "id-PACE-ECDH-GM-AES-CBC-CMAC-128" of that run
    std::string curve;                // "brainpoolP256r1"
    std::string paceFailure;          // why it did not open the document; empty when it did
    int bacResult = 0;                // RF_Passport_Authenticate's result when BAC ran

    // BAC opened the document after a PACE run had failed.
    bool FellBack() const { return protocol == AccessProtocol::Bac && paceTried; }
};

// The text after "access: ": "PACE id-PACE-ECDH-GM-AES-CBC-CMAC-128
// brainpoolP256r1 CAN", "BAC", "BAC (no EF.CardAccess)", "BAC after PACE
// failed: MSE:Set AT answered 6A80", "none: ..." when nothing opened it.
std::string AccessText(const DocumentAccessReport& report);

// A card's answer for these texts: "answered 6A80", "gave a malformed answer",
// "failed with 0x80100069" (a PC/SC code).
std::string AnswerText(int status);
