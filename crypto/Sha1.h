// SHA-1 (FIPS 180-4).
#pragma once

#include <cstdint>

// Carries a running hash between calls; the byte count modulo 64 gives the fill of block, so no
// separate index is kept.
struct Sha1Context {
    std::uint32_t countLow;
    std::uint32_t countHigh;
    std::uint32_t state[5];
    unsigned char block[64];
};

void Sha1Init(Sha1Context* context);
int Sha1Update(Sha1Context* context, const unsigned char* data, std::uint32_t length);
int Sha1Final(Sha1Context* context, unsigned char* result);
int Sha1Digest(const unsigned char* data, unsigned char* result, std::uint32_t length);
