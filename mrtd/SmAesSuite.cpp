// AES secure messaging on OpenSSL: AES-CBC and CMAC through EVP.
#include "mrtd/SmAesSuite.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstring>
#include <utility>

namespace {

const EVP_CIPHER* CbcCipher(std::size_t keyLength)
{
    switch (keyLength) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
    }
}

const char* CbcName(std::size_t keyLength)
{
    switch (keyLength) {
    case 16: return "AES-128-CBC";
    case 24: return "AES-192-CBC";
    case 32: return "AES-256-CBC";
    default: return nullptr;
    }
}

} // namespace

int AesCbc(bool encrypt, const std::vector<unsigned char>& key, const unsigned char iv[16],
           unsigned char* data, unsigned length)
{
    const EVP_CIPHER* cipher = CbcCipher(key.size());
    if (cipher == nullptr || length % 16 != 0)
        return 1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int out = 0;
    int ok = ctx != nullptr &&
             EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
             EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
             EVP_CipherUpdate(ctx, data, &out, data, static_cast<int>(length)) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok && out == static_cast<int>(length) ? 0 : 1;
}

int AesCmac(const std::vector<unsigned char>& key, const unsigned char* data, unsigned length,
            unsigned char mac[16])
{
    const char* name = CbcName(key.size());
    if (name == nullptr)
        return 1;
    EVP_MAC* algorithm = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = algorithm != nullptr ? EVP_MAC_CTX_new(algorithm) : nullptr;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>(name), 0),
        OSSL_PARAM_construct_end()};
    std::size_t out = 0;
    const int ok = ctx != nullptr && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                   EVP_MAC_update(ctx, data, length) == 1 &&
                   EVP_MAC_final(ctx, mac, &out, 16) == 1 && out == 16;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(algorithm);
    return ok ? 0 : 1;
}

void CAesSecureMessaging::CipherFree::operator()(evp_cipher_ctx_st* ctx) const
{
    EVP_CIPHER_CTX_free(ctx);
}

void CAesSecureMessaging::MacFree::operator()(evp_mac_ctx_st* ctx) const
{
    EVP_MAC_CTX_free(ctx);
}

namespace {

// A cipher context keyed with key, without padding; null when OpenSSL fails.
EVP_CIPHER_CTX* KeyedCipher(const EVP_CIPHER* cipher, const std::vector<unsigned char>& key, int encrypt)
{
    EVP_CIPHER_CTX* ctx = cipher != nullptr ? EVP_CIPHER_CTX_new() : nullptr;
    if (ctx != nullptr && (EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), nullptr, encrypt) != 1 ||
                           EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)) {
        EVP_CIPHER_CTX_free(ctx);
        ctx = nullptr;
    }
    return ctx;
}

const EVP_CIPHER* EcbCipher(std::size_t keyLength)
{
    switch (keyLength) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
    }
}

// A CMAC context keyed with key; null when OpenSSL fails.
EVP_MAC_CTX* KeyedCmac(const std::vector<unsigned char>& key)
{
    const char* name = CbcName(key.size());
    if (name == nullptr)
        return nullptr;
    EVP_MAC* algorithm = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = algorithm != nullptr ? EVP_MAC_CTX_new(algorithm) : nullptr;
    EVP_MAC_free(algorithm);   // the context holds its own reference
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>(name), 0),
        OSSL_PARAM_construct_end()};
    if (ctx != nullptr && EVP_MAC_init(ctx, key.data(), key.size(), params) != 1) {
        EVP_MAC_CTX_free(ctx);
        ctx = nullptr;
    }
    return ctx;
}

// One pass of a keyed context over data in place, with a new chaining value
// (null: none, ECB).
bool Run(EVP_CIPHER_CTX* ctx, const unsigned char* iv, unsigned char* data, unsigned length)
{
    int out = 0;
    return ctx != nullptr && length % 16 == 0 && EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1) == 1 &&
           EVP_CipherUpdate(ctx, data, &out, data, static_cast<int>(length)) == 1 &&
           out == static_cast<int>(length);
}

} // namespace

CAesSecureMessaging::CAesSecureMessaging(std::vector<unsigned char> ksEnc,
                                         std::vector<unsigned char> ksMac,
                                         std::vector<unsigned char> ssc)
    : CSecureMessaging(std::move(ksEnc), std::move(ksMac), std::move(ssc)),
      m_chainCtx(KeyedCipher(EcbCipher(m_ksEnc.size()), m_ksEnc, 1)),
      m_encryptCtx(KeyedCipher(CbcCipher(m_ksEnc.size()), m_ksEnc, 1)),
      m_decryptCtx(KeyedCipher(CbcCipher(m_ksEnc.size()), m_ksEnc, 0)),
      m_macCtx(KeyedCmac(m_ksMac))
{
}

CAesSecureMessaging::~CAesSecureMessaging() = default;

void CAesSecureMessaging::Cbc(bool encrypt, unsigned char* data, unsigned length)
{
    // Chaining value E(KSenc, SSC) for the counter of this command/response.
    unsigned char block[16];
    std::memcpy(block, m_ssc.data(), sizeof block);
    if (!Run(m_chainCtx.get(), nullptr, block, sizeof block) ||
        !Run(encrypt ? m_encryptCtx.get() : m_decryptCtx.get(), block, data, length))
        std::memset(data, 0, length);   // never leaves half-processed data
}

void CAesSecureMessaging::Encrypt(unsigned char* data, unsigned length)
{
    Cbc(true, data, length);
}

void CAesSecureMessaging::Decrypt(unsigned char* data, unsigned length)
{
    Cbc(false, data, length);
}

int CAesSecureMessaging::Mac(const unsigned char* input, unsigned length, unsigned char mac[8])
{
    // A null key restarts the context with the key it holds.
    EVP_MAC_CTX* ctx = m_macCtx.get();
    unsigned char full[16] = {};
    std::size_t out = 0;
    if (ctx == nullptr || EVP_MAC_init(ctx, nullptr, 0, nullptr) != 1 || EVP_MAC_update(ctx, input, length) != 1 ||
        EVP_MAC_final(ctx, full, &out, sizeof full) != 1 || out != sizeof full)
        return 1;
    std::memcpy(mac, full, 8);
    return 0;
}
