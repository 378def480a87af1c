// Key material of PACE: the password key, the key derivation function,
// the nonce cipher and the authentication token MAC, for each cipher.
#pragma once

#include "mrtd/CardAccess.h"
#include "mrtd/PaceCurve.h"

#include <memory>
#include <string>

class CSecureMessaging;

// K: SHA-1 of the 24-character MRZ key for an MRZ (24, 30 or 44
// characters), the digits themselves for a CAN. False for other texts.
bool PacePasswordKey(const std::string& password, bool can, PaceBytes* key);

// True for a Card Access Number: exactly six digits.
bool IsCardAccessNumber(const std::string& password);

// KDF(K, counter): SHA-1 for 3DES and AES-128, SHA-256 above, cut to the
// key length; 3DES keys get odd parity.
PaceBytes PaceDeriveKey(PaceCipher cipher, const PaceBytes& secret, unsigned char counter);
// KDF(K || nonce, counter): chip authentication version 2 adds the chip's nonce r.
PaceBytes PaceDeriveKey(PaceCipher cipher, const PaceBytes& secret, const PaceBytes& nonce,
                        unsigned char counter);

// The decrypted nonce: CBC with a zero chaining value. False when the
// length is not whole cipher blocks.
bool PaceDecryptNonce(PaceCipher cipher, const PaceBytes& key, const PaceBytes& z, PaceBytes* s);

// Authentication token: 8-byte MAC (retail MAC over padded input for
// 3DES, AES-CMAC for AES) of the public key data object 7F49 { 06 OID,
// 86 point }.
PaceBytes PaceToken(PaceCipher cipher, const PaceBytes& ksMac, const PaceBytes& oid,
                    const PaceBytes& point);
// The same with the public value under keyTag: 86 for a point, 84 for a
// value of a prime field.
PaceBytes PaceToken(PaceCipher cipher, const PaceBytes& ksMac, const PaceBytes& oid,
                    unsigned char keyTag, const PaceBytes& key);

// The secure messaging PACE starts: its keys and a counter of zeros.
std::unique_ptr<CSecureMessaging> PaceSecureMessaging(PaceCipher cipher, const PaceBytes& ksEnc,
                                                      const PaceBytes& ksMac);

// Appends tag, BER length and value.
void PaceAppendObject(PaceBytes* out, const PaceBytes& tag, const PaceBytes& value);
