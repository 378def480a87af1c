// DES internals shared by the block, CBC and MAC operations. A block in
// flight is one 64-bit word: the left half in the high 32 bits, the right
// half in the low 32 bits, each rotated left by one bit so that the rounds
// read the expansion E straight from byte-aligned fields.
#pragma once

#include <cstdint>

struct DesKeySchedule {
    // Round key i: S8, S6, S4, S2 subkeys in bytes 0..3 of the low word,
    // S7, S5, S3, S1 subkeys in bytes 0..3 of the high word.
    std::uint64_t round[16];
};

void DesExpandKey(const unsigned char* key, DesKeySchedule& schedule);

// Initial permutation of an 8-byte block into the working form.
std::uint64_t DesInitialPermutation(const unsigned char* block);

// Final permutation from the working form into an 8-byte block.
void DesFinalPermutation(std::uint64_t halves, unsigned char* block);

// Sixteen rounds, keys 1..16 (encrypt) or 16..1 (decrypt). The result has
// the halves exchanged, ready for the final permutation or for the rounds
// of the next cipher in a chain (the FP/IP pair between them cancels).
std::uint64_t DesEncryptRounds(std::uint64_t halves, const DesKeySchedule& schedule);
std::uint64_t DesDecryptRounds(std::uint64_t halves, const DesKeySchedule& schedule);
