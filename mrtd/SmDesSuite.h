// The secure-messaging suite of Basic Access Control: two-key triple DES
// in CBC mode with a zero chaining value, the retail MAC, 8-byte counter.
#pragma once

#include "mrtd/SecureMessaging.h"

#include "crypto/Des.h"

class CDesSecureMessaging final : public CSecureMessaging {
public:
    // 16-byte keys, 8-byte counter.
    CDesSecureMessaging(const unsigned char ksEnc[16], const unsigned char ksMac[16],
                        const unsigned char ssc[SM_SSC_LENGTH]);

protected:
    unsigned BlockSize() const override { return 8; }
    void Encrypt(unsigned char* data, unsigned length) override;
    void Decrypt(unsigned char* data, unsigned length) override;
    int Mac(const unsigned char* input, unsigned length, unsigned char mac[8]) override;

private:
    // The session keys' schedules, expanded once instead of on every
    // command and response.
    CTripleDesKey m_enc;
    CTripleDesKey m_mac;
};
