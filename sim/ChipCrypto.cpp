#include "sim/ChipCrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <bit>

#include <sys/random.h>

namespace {

// One pass of an EVP cipher without padding, from a zero IV where the mode
// has one; data a multiple of 8 bytes. Zeros when OpenSSL fails.
Bytes RunCipher(const EVP_CIPHER* cipher, bool encrypt, const std::uint8_t* key, const Bytes& data)
{
    static const std::uint8_t kZeroIv[8] = {};
    Bytes out(data.size());
    int written = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool done = ctx != nullptr &&
                      EVP_CipherInit_ex(ctx, cipher, nullptr, key, kZeroIv, encrypt ? 1 : 0) == 1 &&
                      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                      EVP_CipherUpdate(ctx, out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
                      static_cast<std::size_t>(written) == data.size();
    EVP_CIPHER_CTX_free(ctx);
    if (!done)
        out.assign(data.size(), 0);
    return out;
}

// Single DES as two-key triple DES with both halves K (E K, D K, E K is
// E K): OpenSSL keeps plain DES in its legacy provider only.
Bytes Doubled(const std::uint8_t* key8)
{
    Bytes key(key8, key8 + 8);
    key.insert(key.end(), key8, key8 + 8);
    return key;
}

}  // namespace

Bytes Sha1Of(const Bytes& data)
{
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(data.data(), data.size(), digest.data());
    return digest;
}

Bytes TdesCbcEncrypt(const Bytes& key16, const Bytes& data)
{
    return RunCipher(EVP_des_ede_cbc(), true, key16.data(), data);
}

Bytes TdesCbcDecrypt(const Bytes& key16, const Bytes& data)
{
    return RunCipher(EVP_des_ede_cbc(), false, key16.data(), data);
}

Bytes TdesEcbEncrypt(const Bytes& key16, const Bytes& block8)
{
    return RunCipher(EVP_des_ede_ecb(), true, key16.data(), Bytes(block8.begin(), block8.begin() + 8));
}

Bytes RetailMac(const Bytes& key16, const Bytes& padded)
{
    // Single DES CBC under K1, then the last block decrypted under K2 and
    // encrypted under K1.
    Bytes last(8, 0);
    if (!padded.empty()) {
        const Bytes chained = RunCipher(EVP_des_ede_cbc(), true, Doubled(key16.data()).data(), padded);
        last.assign(chained.end() - 8, chained.end());
    }
    last = RunCipher(EVP_des_ede_ecb(), false, Doubled(key16.data() + 8).data(), last);
    return RunCipher(EVP_des_ede_ecb(), true, Doubled(key16.data()).data(), last);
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
    // Odd parity: the low bit of each byte makes its count of ones odd.
    for (std::uint8_t& byte : key) {
        const std::uint8_t high = byte & 0xFE;
        byte = static_cast<std::uint8_t>(high | (std::popcount(high) % 2 == 0 ? 1 : 0));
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
