// What the verification of one document found, and its labelled lines.
#pragma once

#include "verify/CscaStore.h"

#include <string>
#include <utility>
#include <vector>

// NotChecked: EF.SOD did not arrive (the read broke before it).
enum class HashCheck { Match, Mismatch, NotInSod, NotChecked };
// NotChecked: the read broke before the data the check needs arrived (or,
// for active authentication, before the chip could answer).
enum class SignatureCheck { Valid, Invalid, NotChecked };
enum class AaResult { Valid, Invalid, NotSupported, NotChecked };
// NotOffered: DG14 offers no chip authentication (no line). NotSupported:
// it offers only what this build cannot run. NotChecked: the read broke
// before the chip could answer.
enum class CaResult { Valid, Invalid, NotSupported, NotChecked, NotOffered };
// NotAsked: the document holds neither DG3 nor DG4 (no line). NotChecked:
// chip authentication, which terminal authentication needs, did not succeed,
// or the read broke.
enum class TaResult { Valid, Refused, NotConfigured, NotChecked, NotAsked };
// NotChecked: no MRZ key opened the document (a Card Access Number did),
// or DG1 did not arrive.
enum class MrzCheck { Match, Mismatch, NotChecked };
enum class Verdict { Genuine, NotVerified, Failed };

struct VerifyReport {
    std::vector<std::pair<int, HashCheck>> hashes;   // data-group number, in the order read
    SignatureCheck signature = SignatureCheck::Invalid;
    ChainResult chain = ChainResult::NoCsca;
    AaResult activeAuth = AaResult::NotSupported;
    CaResult chipAuth = CaResult::NotOffered;
    TaResult terminalAuth = TaResult::NotAsked;
    std::vector<std::pair<int, std::size_t>> biometrics;   // DG3, DG4 read: number and size
    MrzCheck mrzKey = MrzCheck::Mismatch;
    bool complete = true;              // the read was not broken by the card or the link
    std::vector<std::string> notes;    // issuer quirks accepted, policy refusals: "note: ..." lines
};

// Failed on any mismatch or invalid check: evidence against the document,
// whether the read was whole or not. Otherwise Genuine when the read was
// whole, every check holds and the chain is valid; NotVerified when the
// read was broken, the chain could not be checked, or a data group read is
// not in the security object. A document without active authentication, or
// opened with a CAN (the MRZ key unchecked), can still be genuine: passive
// authentication vouches for its data. A chip that offers chip
// authentication must pass it; terminal authentication speaks of the
// terminal's rights, not of the document, and leaves the verdict alone.
Verdict VerdictOf(const VerifyReport& report);

// Each check's result as its line gives it ("match", "not in SOD", "no
// CSCA", "FAILED" ...).
const char* HashCheckText(HashCheck check);
const char* SignatureCheckText(SignatureCheck check);
const char* ChainResultText(ChainResult chain);
const char* AaResultText(AaResult aa);
const char* CaResultText(CaResult ca);
const char* TaResultText(TaResult ta);
const char* MrzCheckText(MrzCheck check);
const char* VerdictText(Verdict verdict);

// "hash DG<n>: ...", "signature: ...", "chain: ...", "chip authentication: ..."
// (when DG14 offers it), "terminal authentication: ..." and "EF.DG3 <n> bytes"
// (when the document holds DG3 or DG4), "active authentication: ...",
// "mrz key: ...", "verdict: ...", then one "note: ..." per note, without line ends.
std::vector<std::string> VerifyReportLines(const VerifyReport& report);
