/*
 * Wraps OpenSSL's AES-CBC, AES-CMAC and SHA-256 in calls that take and return whole buffers. Both
 * CBC directions share one routine and differ by a flag, and the key length picks the AES variant.
 * Nothing is kept between calls, so a caller that chains messages must pass the right IV itself.
 */
#include "sim/AesCrypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <string>

namespace {

const EVP_CIPHER* Cbc(std::size_t keyLength)
{
    return keyLength == 32 ? EVP_aes_256_cbc() : keyLength == 24 ? EVP_aes_192_cbc() : EVP_aes_128_cbc();
}

Bytes Run(const Bytes& key, const Bytes& iv, const Bytes& data, int encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(data.size() + 16);
    int n = 0;
    EVP_CipherInit_ex(ctx, Cbc(key.size()), nullptr, key.data(), iv.data(), encrypt);
    // Without padding, the update call delivers every whole block and no final call is needed;
    // with it, decryption would hold back the last block.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

Bytes AesCbcEncrypt(const Bytes& key, const Bytes& iv16, const Bytes& data) { return Run(key, iv16, data, 1); }
Bytes AesCbcDecrypt(const Bytes& key, const Bytes& iv16, const Bytes& data) { return Run(key, iv16, data, 0); }

Bytes AesCmac(const Bytes& key, const Bytes& data)
{
    // CMAC learns its block cipher by name, built from the key length: 16 bytes give AES-128-CBC.
    std::string cipher = "AES-" + std::to_string(key.size() * 8) + "-CBC";
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher.data(), 0),
                           OSSL_PARAM_construct_end()};
    Bytes out(16);
    std::size_t size = 0;
    EVP_MAC_init(ctx, key.data(), key.size(), params);
    EVP_MAC_update(ctx, data.data(), data.size());
    EVP_MAC_final(ctx, out.data(), &size, out.size());
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return out;
}

Bytes Sha256Of(const Bytes& data)
{
    Bytes out(32);
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr);
    return out;
}
