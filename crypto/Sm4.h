// SM4 (GB/T 32907-2016), encryption of one block.
#pragma once

#include <array>
#include <cstdint>

// The 32 round keys of one key.
using Sm4RoundKeys = std::array<std::uint32_t, 32>;

void SM4LoadWords(const unsigned char* bytes, std::uint32_t* words);
void SM4StoreWords(const std::uint32_t* words, unsigned char* bytes);
// The key schedule: the round keys of the four key words.
Sm4RoundKeys SM4ExpandKey(const std::uint32_t* keyWords);
// output may be the same array as input.
void SM4EncryptBlock(const unsigned char* key, const unsigned char* input, unsigned char* output);
