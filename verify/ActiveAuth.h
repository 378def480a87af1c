// Active authentication (ICAO Doc 9303-11): the chip signs the terminal's
// challenge with the private key whose public half DG15 holds.
#pragma once

#include "verify/OpenSslPtr.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t AA_CHALLENGE_LENGTH = 8;

// The public key of DG15 (tag 6F around a SubjectPublicKeyInfo); null when malformed.
PkeyPtr Dg15PublicKey(const std::uint8_t* dg15, std::size_t length);

// The hash DG14's ActiveAuthenticationInfo names for ECDSA; null when DG14
// is malformed or carries no such info.
const EVP_MD* Dg14AaHash(const std::uint8_t* dg14, std::size_t length);

// RSA: ISO/IEC 9796-2 digital signature scheme 1 with partial recovery
// (trailer BC = SHA-1, or xx CC naming the hash). ECDSA: a plain r || s
// signature over the challenge with ecdsaHash (which must be given).
bool VerifyAaSignature(EVP_PKEY* key, const EVP_MD* ecdsaHash, const std::uint8_t* challenge,
                       std::size_t challengeLength, const std::uint8_t* signature, std::size_t signatureLength);
