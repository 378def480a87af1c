#define OPENSSL_SUPPRESS_DEPRECATED
#include "tests/sim/TestCiphers.h"

#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>

ByteVec TdesEcbBlock(const ByteVec& key, const ByteVec& block)
{
    DES_cblock k1, k2, in, out;
    std::memcpy(k1, key.data(), 8);
    std::memcpy(k2, key.data() + 8, 8);
    std::memcpy(in, block.data(), 8);
    DES_key_schedule s1, s2;
    DES_set_key_unchecked(&k1, &s1);
    DES_set_key_unchecked(&k2, &s2);
    DES_ecb3_encrypt(&in, &out, &s1, &s2, &s1, DES_ENCRYPT);
    return ByteVec(out, out + 8);
}

ByteVec Sm4FoldedCryptogram(const ByteVec& key, const ByteVec& challenge)
{
    ByteVec block = challenge;
    block.resize(16, 0);
    ByteVec c(32);
    int n = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_sm4_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, c.data(), &n, block.data(), 16);
    EVP_CIPHER_CTX_free(ctx);
    ByteVec folded(8);
    for (int i = 0; i < 8; ++i)
        folded[i] = c[i] ^ c[i + 8];
    return folded;
}
