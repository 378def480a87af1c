// SM4 (GB/T 32907-2016), encryption of one block.
#pragma once

#include <cstdint>

// Round keys of the latest encryption; every call rewrites them (not reentrant).
extern std::uint32_t g_sm4RoundKeys[32];

void SM4LoadWords(const unsigned char* bytes, std::uint32_t* words);
void SM4StoreWords(const std::uint32_t* words, unsigned char* bytes);
void SM4ExpandKey(const std::uint32_t* keyWords);
// output may be the same array as input.
void SM4EncryptBlock(const unsigned char* key, const unsigned char* input, unsigned char* output);
