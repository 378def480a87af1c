// The Document Signer's chain to a CSCA: the issuer picked by key among
// certificates of the same name, and the chain verified with OpenSSL under
// the signer policy.
#pragma once

#include "verify/OpenSslPtr.h"

#include <ctime>
#include <string>
#include <vector>

// The certificates that issued documentSigner: its issuer's name, its
// authority key identifier (when both carry one), and a key that verifies
// its signature. claimed: one matched name and key identifier, yet its key
// did not verify the signature.
std::vector<X509*> IssuersOf(X509* documentSigner, const std::vector<X509Ptr>& certs, bool* claimed);

// X509_verify_cert from documentSigner to any of issuers (each a trust
// anchor), dates at the current time; then the signer policy on every
// certificate of the chain. False with nothing in refusal when the chain
// does not hold, with the policy's reason when the policy refuses it. at:
// the time for the dates, 0 for now.
bool VerifyChain(X509* documentSigner, const std::vector<X509*>& issuers, std::string* refusal, std::time_t at = 0);

// True when cert's EC public key carries explicit domain parameters that
// are exactly those of a named curve (generator, order and cofactor
// included), so the key is as trustworthy as one on that named curve.
bool ExplicitParametersOfNamedCurve(X509* cert);
