// What the verification of one document found, and its labelled lines.
#pragma once

#include "verify/CscaStore.h"

#include <string>
#include <utility>
#include <vector>

enum class HashCheck { Match, Mismatch, NotInSod };
enum class AaResult { Valid, Invalid, NotSupported };
enum class Verdict { Genuine, NotVerified, Failed };

struct VerifyReport {
    std::vector<std::pair<int, HashCheck>> hashes;   // data-group number, in the order read
    bool signatureValid = false;
    ChainResult chain = ChainResult::NoCsca;
    AaResult activeAuth = AaResult::NotSupported;
    bool mrzKeyMatch = false;
};

// Failed on any mismatch or invalid check; Genuine when everything holds and
// the chain is valid; NotVerified otherwise (no CSCA for the chain, or a
// data group the security object does not list). A document without active
// authentication can still be genuine: passive authentication vouches for it.
Verdict VerdictOf(const VerifyReport& report);

// "hash DG<n>: ...", "signature: ...", "chain: ...", "active authentication: ...",
// "mrz key: ...", "verdict: ...", without line ends.
std::vector<std::string> VerifyReportLines(const VerifyReport& report);
