// Basic Access Control key material: the MRZ key string and the 3DES keys
// derived from a seed.
#pragma once

constexpr unsigned BAC_KEY_STRING_LENGTH = 24;

// Builds the 24-character key (document number, birth date, expiry date,
// each with its check digit) from a 24-, 30- or 44-character text.
// keyString receives 24 characters and a terminating zero.
// 0 on success, 1 for any other length or a null text.
int BacBuildKeyString(const char* text, char keyString[BAC_KEY_STRING_LENGTH + 1]);

// Encryption and MAC keys (16 bytes each, odd parity) from a 16-byte seed:
// first 16 bytes of SHA-1(seed || 00000001) and SHA-1(seed || 00000002).
void BacDeriveKeys(const unsigned char seed[16], unsigned char kEnc[16], unsigned char kMac[16]);

// Gives each of the 16 bytes odd parity by flipping its lowest bit if needed.
void DesAdjustParity(const unsigned char source[16], unsigned char destination[16]);
