// OpenSSL's ciphers on its EVP interface, for tests and benches.
#include "tests/support/OpenSslOracle.h"

#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Loading a provider by hand stops OpenSSL from loading its default one by
// itself, so both are loaded, once for the process. They stay loaded, held
// here so that the leak checker sees them in use.
struct Providers {
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
};

// The function-local static loads the providers on the first call only, even when threads race to
// it. The result is true only if both loaded.
bool ProvidersLoaded()
{
    static const Providers providers;
    return providers.legacy && providers.standard;
}

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("OpenSSL oracle: " + what);
}

// The caller owns the returned cipher and must release it with EVP_CIPHER_free.
EVP_CIPHER* FetchCipher(const char* name)
{
    // This must come before the fetch, which finds only ciphers of loaded providers. A failed load
    // isn't fatal here: it only adds a hint to the message if the fetch fails too, so a cipher
    // from the provider that did load stays usable.
    const bool providers = ProvidersLoaded();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (!cipher) {
        Fail(std::string("no cipher ") + name +
             (providers ? "" : " (the legacy provider, ossl-modules/legacy.so of libssl3, did not load)"));
    }
    return cipher;
}

// Uses a new context for each call. With padding off the output is as long as the input, so out is
// sized from data. The context keeps the name pointer, but dies before this returns, so a caller
// may pass a temporary string's c_str().
Bytes RunOnce(const char* name, bool encrypt, const Bytes& key, const Bytes& data,
              const unsigned char* iv = nullptr)
{
    COracleCipher cipher(name);
    cipher.Start(encrypt, key.data(), iv);
    Bytes out(data.size());
    cipher.Update(data.data(), data.size(), out.data());
    return out;
}

// "AES-128-CBC" and the like for a key of 16, 24 or 32 bytes.
std::string AesCbcName(const Bytes& key)
{
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        Fail("no AES key of " + std::to_string(key.size()) + " bytes");
    // The name counts bits: a 16-byte key gives "AES-128-CBC", a 32-byte key "AES-256-CBC".
    return "AES-" + std::to_string(key.size() * 8) + "-CBC";
}

} // namespace

// Members are initialised in the order they are declared, so FetchCipher throws before the context
// is allocated and nothing leaks. The name is kept as a pointer, not copied, and must outlive the
// object because later error messages read it.
COracleCipher::COracleCipher(const char* name)
    : m_name(name), m_cipher(FetchCipher(name)), m_context(EVP_CIPHER_CTX_new())
{
    // Binds the cipher without a key; the encrypt direction given here lasts only until Start sets
    // the real one.
    if (!m_context || EVP_CipherInit_ex(m_context, m_cipher, nullptr, nullptr, nullptr, 1) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_context, 0) != 1) {
        // A constructor that throws never reaches its destructor, so both are freed here. Freeing
        // a null context is harmless.
        EVP_CIPHER_CTX_free(m_context);
        EVP_CIPHER_free(m_cipher);
        Fail(std::string("cannot set up ") + name);
    }
}

COracleCipher::~COracleCipher()
{
    EVP_CIPHER_CTX_free(m_context);
    EVP_CIPHER_free(m_cipher);
}

void COracleCipher::Start(bool encrypt, const unsigned char* key, const unsigned char* iv)
{
    // The null cipher argument keeps the one bound in the constructor, so only key, IV and
    // direction change.
    if (EVP_CipherInit_ex(m_context, nullptr, nullptr, key, iv, encrypt ? 1 : 0) != 1)
        Fail(std::string("cannot key ") + m_name);
}

void COracleCipher::Restart(const unsigned char* iv)
{
    // The null key keeps the key schedule and -1 keeps the direction, so Start must have been
    // called before.
    if (EVP_CipherInit_ex(m_context, nullptr, nullptr, nullptr, iv, -1) != 1)
        Fail(std::string("cannot restart ") + m_name);
}

void COracleCipher::Update(const unsigned char* in, std::size_t length, unsigned char* out)
{
    int written = 0;
    // Without padding, whole blocks come out at once, so a written count below length reveals a
    // partial block: 12 bytes into DES write 8 and throw.
    if (EVP_CipherUpdate(m_context, out, &written, in, static_cast<int>(length)) != 1 ||
        static_cast<std::size_t>(written) != length) {
        Fail(std::string(m_name) + " refused " + std::to_string(length) + " bytes");
    }
}

void COracleRetailMac::Compute(const unsigned char* key16, const unsigned char* data, std::size_t length,
                               unsigned char* mac8)
{
    static const unsigned char kZero[8] = {};
    // Stays zero when there is no data, so an empty message still goes through the two final
    // steps, as a block of zeros.
    unsigned char last[8] = {};
    m_k1Cbc.Start(true, key16, kZero);
    if (length > 0) {
        // The buffer is a member so that repeated calls can reuse its storage.
        m_chained.resize(length);
        m_k1Cbc.Update(data, length, m_chained.data());
        // The last CBC block depends on all the data before it, so it alone goes on. Update has
        // already thrown for a length that isn't a multiple of 8, so 8 bytes are there.
        std::copy(m_chained.end() - 8, m_chained.end(), last);
    }
    // K2 is the second half of the 16-byte key. The block is decrypted in place.
    m_k2Ecb.Start(false, key16 + 8);
    m_k2Ecb.Update(last, 8, last);
    // One CBC block from a zero IV is one ECB block under K1.
    m_k1Cbc.Restart(kZero);
    // K1 is still set from Start, which saves a second key schedule.
    m_k1Cbc.Update(last, 8, mac8);
}

COracleSha1::COracleSha1() : m_md(EVP_MD_fetch(nullptr, "SHA1", nullptr)), m_context(EVP_MD_CTX_new())
{
    // Either allocation may have failed alone; both free calls accept null.
    if (!m_md || !m_context) {
        EVP_MD_CTX_free(m_context);
        EVP_MD_free(m_md);
        Fail("no SHA1");
    }
}

COracleSha1::~COracleSha1()
{
    EVP_MD_CTX_free(m_context);
    EVP_MD_free(m_md);
}

void COracleSha1::Digest(const unsigned char* data, std::size_t length, unsigned char* digest20)
{
    unsigned int size = 0;
    // The init call starts a new digest each time, so one object can hash many messages in turn.
    if (EVP_DigestInit_ex(m_context, m_md, nullptr) != 1 || EVP_DigestUpdate(m_context, data, length) != 1 ||
        EVP_DigestFinal_ex(m_context, digest20, &size) != 1 || size != 20) {
        Fail("SHA1 failed");
    }
}

Bytes OracleDesEcb(bool encrypt, const Bytes& key8, const Bytes& data)
{
    return RunOnce("DES-ECB", encrypt, key8, data);
}

Bytes OracleTdesEcb(bool encrypt, const Bytes& key16, const Bytes& data)
{
    return RunOnce("DES-EDE-ECB", encrypt, key16, data);
}

Bytes OracleTdesCbc(bool encrypt, const Bytes& key16, const Bytes& data, const Bytes& iv)
{
    return RunOnce("DES-EDE-CBC", encrypt, key16, data, iv.data());
}

Bytes OracleRetailMac(const Bytes& key16, const Bytes& padded)
{
    COracleRetailMac mac;
    Bytes out(8);
    mac.Compute(key16.data(), padded.data(), padded.size(), out.data());
    return out;
}

Bytes OracleSha1(const Bytes& data)
{
    COracleSha1 sha1;
    Bytes digest(20);
    sha1.Digest(data.data(), data.size(), digest.data());
    return digest;
}

Bytes OracleSm4Ecb(bool encrypt, const Bytes& key16, const Bytes& data)
{
    return RunOnce("SM4-ECB", encrypt, key16, data);
}

Bytes OracleAesCbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data)
{
    // The temporary name lives until the end of this full expression, past the whole RunOnce call.
    return RunOnce(AesCbcName(key).c_str(), encrypt, key, data, iv.data());
}

Bytes OracleAesCmac(const Bytes& key, const Bytes& data)
{
    // Not const, because the parameter constructor takes a pointer to mutable char. CMAC is told
    // its block cipher by the CBC name.
    std::string cipher = AesCbcName(key);
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    // A size of 0 makes OpenSSL measure the string itself. The parameter only points at cipher,
    // which must stay alive through EVP_MAC_init.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", cipher.data(), 0),
                                 OSSL_PARAM_construct_end()};
    Bytes out(16);
    std::size_t length = 0;
    // The chain stops at the first failure, and the result is kept so that both objects are freed
    // before Fail throws.
    const bool ok = context && EVP_MAC_init(context, key.data(), key.size(), params) == 1 &&
                    EVP_MAC_update(context, data.data(), data.size()) == 1 &&
                    EVP_MAC_final(context, out.data(), &length, out.size()) == 1 && length == out.size();
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    if (!ok)
        Fail("CMAC over " + cipher + " failed");
    return out;
}
