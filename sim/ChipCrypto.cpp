#define OPENSSL_SUPPRESS_DEPRECATED
#include "sim/ChipCrypto.h"

#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>

#include <sys/random.h>

namespace {

void SetDesKey(const std::uint8_t* key8, DES_key_schedule* schedule)
{
    DES_cblock block;
    std::memcpy(block, key8, 8);
    DES_set_key_unchecked(&block, schedule);
}

Bytes TdesCbc(const Bytes& key16, const Bytes& data, int direction)
{
    DES_key_schedule k1, k2;
    SetDesKey(key16.data(), &k1);
    SetDesKey(key16.data() + 8, &k2);
    DES_cblock iv = {0};
    Bytes out(data.size());
    DES_ede3_cbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()),
                         &k1, &k2, &k1, &iv, direction);
    return out;
}

}  // namespace

Bytes Sha1Of(const Bytes& data)
{
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(data.data(), data.size(), digest.data());
    return digest;
}

Bytes TdesCbcEncrypt(const Bytes& key16, const Bytes& data) { return TdesCbc(key16, data, DES_ENCRYPT); }
Bytes TdesCbcDecrypt(const Bytes& key16, const Bytes& data) { return TdesCbc(key16, data, DES_DECRYPT); }

Bytes TdesEcbEncrypt(const Bytes& key16, const Bytes& block8)
{
    DES_key_schedule k1, k2;
    SetDesKey(key16.data(), &k1);
    SetDesKey(key16.data() + 8, &k2);
    DES_cblock in, out;
    std::memcpy(in, block8.data(), 8);
    DES_ecb3_encrypt(&in, &out, &k1, &k2, &k1, DES_ENCRYPT);
    return Bytes(out, out + 8);
}

Bytes RetailMac(const Bytes& key16, const Bytes& padded)
{
    DES_key_schedule k1, k2;
    SetDesKey(key16.data(), &k1);
    SetDesKey(key16.data() + 8, &k2);
    DES_cblock chain = {0};
    for (std::size_t at = 0; at + 8 <= padded.size(); at += 8) {
        DES_cblock block;
        for (int i = 0; i < 8; ++i)
            block[i] = chain[i] ^ padded[at + i];
        DES_ecb_encrypt(&block, &chain, &k1, DES_ENCRYPT);
    }
    DES_cblock step;
    DES_ecb_encrypt(&chain, &step, &k2, DES_DECRYPT);
    DES_ecb_encrypt(&step, &chain, &k1, DES_ENCRYPT);
    return Bytes(chain, chain + 8);
}

Bytes PadIso(Bytes data)
{
    data.push_back(0x80);
    while (data.size() % 8 != 0)
        data.push_back(0x00);
    return data;
}

bool UnpadIso(Bytes* data)
{
    std::size_t end = data->size();
    while (end > 0 && (*data)[end - 1] == 0x00)
        --end;
    if (end == 0 || (*data)[end - 1] != 0x80 || data->size() - end >= 8)
        return false;
    data->resize(end - 1);
    return true;
}

Bytes DeriveKey(const Bytes& seed16, std::uint8_t counter)
{
    Bytes input(seed16.begin(), seed16.begin() + 16);
    input.insert(input.end(), {0x00, 0x00, 0x00, counter});
    Bytes key = Sha1Of(input);
    key.resize(16);
    DES_cblock half;
    for (int at = 0; at < 16; at += 8) {
        std::memcpy(half, key.data() + at, 8);
        DES_set_odd_parity(&half);
        std::memcpy(key.data() + at, half, 8);
    }
    return key;
}

Bytes Sm4EcbEncrypt(const Bytes& key16, const Bytes& block16)
{
    Bytes out(16 + 16);
    int written = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr)
        return Bytes(16, 0);
    EVP_EncryptInit_ex(ctx, EVP_sm4_ecb(), nullptr, key16.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &written, block16.data(), 16);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(16);
    return out;
}

Bytes RandomBytes(std::size_t count)
{
    Bytes bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        // OpenSSL's generator failed: take the kernel's directly.
        if (getrandom(bytes.data(), count, 0) != static_cast<ssize_t>(count))
            bytes.assign(count, 0);
    }
    return bytes;
}
