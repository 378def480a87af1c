// The secure-messaging suite that PACE with AES establishes: AES-CBC with
// the chaining value E(KSenc, SSC), AES-CMAC cut to 8 bytes, a 16-byte
// counter. On OpenSSL.
#pragma once

#include "mrtd/SecureMessaging.h"

#include <memory>

struct evp_cipher_ctx_st;
struct evp_mac_ctx_st;

constexpr unsigned SM_AES_SSC_LENGTH = 16;

class CAesSecureMessaging final : public CSecureMessaging {
public:
    // Keys of 16, 24 or 32 bytes (both the same size); 16-byte counter.
    CAesSecureMessaging(std::vector<unsigned char> ksEnc, std::vector<unsigned char> ksMac,
                        std::vector<unsigned char> ssc);
    ~CAesSecureMessaging() override;

protected:
    unsigned BlockSize() const override { return 16; }
    void Encrypt(unsigned char* data, unsigned length) override;
    void Decrypt(unsigned char* data, unsigned length) override;
    int Mac(const unsigned char* input, unsigned length, unsigned char mac[8]) override;

private:
    void Cbc(bool encrypt, unsigned char* data, unsigned length);

    // The session keys' OpenSSL contexts, keyed once instead of on every
    // command and response: E(KSenc, SSC) for the chaining value, CBC each
    // way, CMAC. Null when OpenSSL refused the key (each use then fails).
    struct CipherFree {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    struct MacFree {
        void operator()(evp_mac_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, CipherFree> m_chainCtx;
    std::unique_ptr<evp_cipher_ctx_st, CipherFree> m_encryptCtx;
    std::unique_ptr<evp_cipher_ctx_st, CipherFree> m_decryptCtx;
    std::unique_ptr<evp_mac_ctx_st, MacFree> m_macCtx;
};

// AES-CMAC (NIST SP 800-38B) of data with a 16-, 24- or 32-byte key, whole
// 16 bytes. 0 on success, 1 when OpenSSL fails.
int AesCmac(const std::vector<unsigned char>& key, const unsigned char* data, unsigned length,
            unsigned char mac[16]);

// AES-CBC in place (length a multiple of 16) with the given chaining value.
// 0 on success, 1 when OpenSSL fails.
int AesCbc(bool encrypt, const std::vector<unsigned char>& key, const unsigned char iv[16],
           unsigned char* data, unsigned length);
