// PACE key derivation and token MACs: our SHA-1 and triple DES for the
// 3DES suite, OpenSSL for SHA-256 and AES.
#include "mrtd/PaceKeys.h"

#include "mrtd/Bac.h"
#include "mrtd/SecureMessaging.h"
#include "mrtd/SmAesSuite.h"
#include "mrtd/SmDesSuite.h"

#include "crypto/Des.h"
#include "crypto/Sha1.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

bool IsCardAccessNumber(const std::string& password)
{
    return password.size() == 6 &&
           std::all_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PacePasswordKey(const std::string& password, bool can, PaceBytes* key)
{
    if (can) {
        if (!IsCardAccessNumber(password))
            return false;
        key->assign(password.begin(), password.end());
        return true;
    }
    char keyString[BAC_KEY_STRING_LENGTH + 1];
    if (BacBuildKeyString(password.c_str(), keyString) != 0)
        return false;
    key->assign(20, 0);
    Sha1Digest(reinterpret_cast<const unsigned char*>(keyString), key->data(), BAC_KEY_STRING_LENGTH);
    explicit_bzero(keyString, sizeof keyString);
    return true;
}

PaceBytes PaceDeriveKey(PaceCipher cipher, const PaceBytes& secret, unsigned char counter)
{
    return PaceDeriveKey(cipher, secret, {}, counter);
}

PaceBytes PaceDeriveKey(PaceCipher cipher, const PaceBytes& secret, const PaceBytes& nonce,
                        unsigned char counter)
{
    PaceBytes input = secret;
    input.insert(input.end(), nonce.begin(), nonce.end());
    input.insert(input.end(), {0x00, 0x00, 0x00, counter});
    PaceBytes digest;
    const unsigned length = PaceKeyLength(cipher);
    if (cipher == PaceCipher::Tdes || cipher == PaceCipher::Aes128) {
        digest.assign(20, 0);
        Sha1Digest(input.data(), digest.data(), static_cast<std::uint32_t>(input.size()));
    } else {
        digest.assign(32, 0);
        unsigned int size = 0;
        if (EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
            digest.assign(32, 0);
    }
    OPENSSL_cleanse(input.data(), input.size());
    digest.resize(length);
    if (cipher == PaceCipher::Tdes)
        DesAdjustParity(digest.data(), digest.data());
    return digest;
}

bool PaceDecryptNonce(PaceCipher cipher, const PaceBytes& key, const PaceBytes& z, PaceBytes* s)
{
    const unsigned block = cipher == PaceCipher::Tdes ? 8 : 16;
    if (z.empty() || z.size() % block != 0 || z.size() > 64)
        return false;
    *s = z;
    if (cipher == PaceCipher::Tdes) {
        unsigned char chain[8] = {};
        return TripleDesCbc(DES_DECRYPT, chain, key.data(), static_cast<unsigned>(s->size()),
                            s->data()) == 0;
    }
    const unsigned char iv[16] = {};
    return AesCbc(false, key, iv, s->data(), static_cast<unsigned>(s->size())) == 0;
}

void PaceAppendObject(PaceBytes* out, const PaceBytes& tag, const PaceBytes& value)
{
    out->insert(out->end(), tag.begin(), tag.end());
    const std::size_t n = value.size();
    if (n >= 0x100)
        out->insert(out->end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    else if (n >= 0x80)
        out->insert(out->end(), {0x81, static_cast<unsigned char>(n)});
    else
        out->push_back(static_cast<unsigned char>(n));
    out->insert(out->end(), value.begin(), value.end());
}

PaceBytes PaceToken(PaceCipher cipher, const PaceBytes& ksMac, const PaceBytes& oid,
                    const PaceBytes& point)
{
    return PaceToken(cipher, ksMac, oid, 0x86, point);
}

PaceBytes PaceToken(PaceCipher cipher, const PaceBytes& ksMac, const PaceBytes& oid,
                    unsigned char keyTag, const PaceBytes& key)
{
    PaceBytes inner;
    PaceAppendObject(&inner, {0x06}, oid);
    PaceAppendObject(&inner, {keyTag}, key);
    PaceBytes input;
    PaceAppendObject(&input, {0x7F, 0x49}, inner);
    PaceBytes mac(16, 0);
    if (cipher == PaceCipher::Tdes) {
        input.resize(input.size() + 8);
        const unsigned padded = SmPad(input.data(), static_cast<unsigned>(input.size() - 8));
        DesRetailMac(padded, input.data(), ksMac.data(), mac.data());
    } else if (AesCmac(ksMac, input.data(), static_cast<unsigned>(input.size()), mac.data()) != 0) {
        return {};
    }
    mac.resize(8);
    return mac;
}

std::unique_ptr<CSecureMessaging> PaceSecureMessaging(PaceCipher cipher, const PaceBytes& ksEnc,
                                                      const PaceBytes& ksMac)
{
    if (cipher == PaceCipher::Tdes) {
        const unsigned char ssc[SM_SSC_LENGTH] = {};
        return std::make_unique<CDesSecureMessaging>(ksEnc.data(), ksMac.data(), ssc);
    }
    return std::make_unique<CAesSecureMessaging>(ksEnc, ksMac, PaceBytes(SM_AES_SSC_LENGTH, 0));
}
