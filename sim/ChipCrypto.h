// The card side's ciphers, all on OpenSSL libcrypto so that every run
// checks the terminal's own ciphers against an independent implementation.
#pragma once

#include "sim/Bytes.h"

Bytes Sha1Of(const Bytes& data);

// Two-key triple DES (K1 || K2) in CBC mode with a zero chaining value;
// the input length must be a multiple of 8.
Bytes TdesCbcEncrypt(const Bytes& key16, const Bytes& data);
Bytes TdesCbcDecrypt(const Bytes& key16, const Bytes& data);
// One block, ECB.
Bytes TdesEcbEncrypt(const Bytes& key16, const Bytes& block8);

// ISO/IEC 9797-1 MAC algorithm 3 (single DES CBC with K1, then D K2, E K1)
// over data already padded to a multiple of 8.
Bytes RetailMac(const Bytes& key16, const Bytes& padded);

// ISO/IEC 9797-1 padding method 2: 80 then 00 up to a multiple of 8.
Bytes PadIso(Bytes data);
// Removes that padding; false when the data does not end in it.
bool UnpadIso(Bytes* data);

// BAC key derivation: SHA-1(seed16 || 00 00 00 counter), 16 bytes, odd parity.
Bytes DeriveKey(const Bytes& seed16, std::uint8_t counter);

// One SM4 block (16 bytes), ECB.
Bytes Sm4EcbEncrypt(const Bytes& key16, const Bytes& block16);

// Strong random bytes.
Bytes RandomBytes(std::size_t count);
