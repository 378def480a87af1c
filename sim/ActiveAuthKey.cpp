/*
 * Loads a PEM private key through OpenSSL and answers challenges with it. Load accepts RSA and EC
 * keys alone, and Answer relies on that: it checks the APDU, cuts out the challenge and sends
 * whatever is not RSA to the ECDSA signer. Both signers return an empty buffer when OpenSSL gives
 * no signature, which Answer turns into 6F00. The object owns the key and frees it in its
 * destructor.
 */
#include "sim/ActiveAuthKey.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdio>

namespace {

EVP_PKEY* Key(void* key) { return static_cast<EVP_PKEY*>(key); }

// An RSA key is matched by its modulus bits and an EC key by its group name, so the signatures
// keep their length but no longer fit the public key of the loaded one.
EVP_PKEY* FreshKeyLike(EVP_PKEY* key)
{
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        return EVP_RSA_gen(static_cast<unsigned>(EVP_PKEY_get_bits(key)));
    char group[64] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &length) != 1)
        return nullptr;
    return EVP_EC_gen(group);
}

} // namespace

CActiveAuthKey::~CActiveAuthKey()
{
    EVP_PKEY_free(Key(m_key));
}

std::unique_ptr<CActiveAuthKey> CActiveAuthKey::Load(const std::string& pemPath, bool clone, std::string* error)
{
    FILE* file = std::fopen(pemPath.c_str(), "r");
    EVP_PKEY* key = file != nullptr ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file != nullptr)
        std::fclose(file);
    // Kind 0 covers an unreadable file as well as an unparsable key, so both fail the same test as
    // an unsupported kind; EVP_PKEY_free accepts null.
    const int kind = key != nullptr ? EVP_PKEY_get_base_id(key) : 0;
    if (kind != EVP_PKEY_RSA && kind != EVP_PKEY_EC) {
        EVP_PKEY_free(key);
        *error = "cannot read an RSA or EC private key from " + pemPath;
        return nullptr;
    }
    if (clone) {
        EVP_PKEY* other = FreshKeyLike(key);
        EVP_PKEY_free(key);
        key = other;
    }
    return std::unique_ptr<CActiveAuthKey>(new CActiveAuthKey(key));
}

Bytes CActiveAuthKey::Answer(const Bytes& plain) const
{
    // With Lc 08 at least 5 + 8 = 13 bytes must be present, which keeps the slice below inside the
    // buffer.
    if (plain.size() < 6 || plain[4] == 0 || plain.size() < 5u + plain[4])
        return StatusOnly(0x6700);
    if (plain[2] != 0x00 || plain[3] != 0x00)
        return StatusOnly(0x6A86);
    const Bytes challenge(plain.begin() + 5, plain.begin() + 5 + plain[4]);
    Bytes signature = EVP_PKEY_get_base_id(Key(m_key)) == EVP_PKEY_RSA ? SignIso9796(challenge) : SignEcdsa(challenge);
    if (signature.empty())
        return StatusOnly(0x6F00);
    AppendStatus(&signature, 0x9000);
    return signature;
}

// F = 6A || M1 (random) || SHA-1(M1 || challenge) || BC, then the raw RSA
// private-key operation.
Bytes CActiveAuthKey::SignIso9796(const Bytes& challenge) const
{
    const std::size_t k = static_cast<std::size_t>(EVP_PKEY_get_size(Key(m_key)));
    const std::size_t hashLength = 20;
    Bytes f(k);
    f[0] = 0x6A;
    // For a 1024-bit key k is 128, so M1 takes 106 bytes from offset 1, the hash starts at 107 and
    // ends just before the trailer at 127.
    const std::size_t m1Length = k - 2 - hashLength;
    RAND_bytes(f.data() + 1, static_cast<int>(m1Length));
    Bytes message(f.begin() + 1, f.begin() + 1 + static_cast<long>(m1Length));
    message.insert(message.end(), challenge.begin(), challenge.end());
    unsigned size = 0;
    EVP_Digest(message.data(), message.size(), f.data() + 1 + m1Length, &size, EVP_sha1(), nullptr);
    f[k - 1] = 0xBC;
    // F lies below the modulus: its top byte 6A is below the modulus's (bit 1 set).
    Bytes signature(k);
    std::size_t signatureLength = k;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(Key(m_key), nullptr);
    const bool ok = context != nullptr && EVP_PKEY_sign_init(context) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) == 1 &&
                    EVP_PKEY_sign(context, signature.data(), &signatureLength, f.data(), f.size()) == 1;
    EVP_PKEY_CTX_free(context);
    return ok && signatureLength == k ? signature : Bytes{};
}

Bytes CActiveAuthKey::SignEcdsa(const Bytes& challenge) const
{
    std::size_t derLength = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    Bytes der;
    // The call with a null buffer yields only the maximum DER length; the second one signs and
    // sets the real length, which can be shorter, hence the second resize.
    if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, Key(m_key)) == 1 &&
        EVP_DigestSign(context, nullptr, &derLength, challenge.data(), challenge.size()) == 1) {
        der.resize(derLength);
        if (EVP_DigestSign(context, der.data(), &derLength, challenge.data(), challenge.size()) != 1)
            derLength = 0;
        der.resize(derLength);
    }
    EVP_MD_CTX_free(context);
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = der.empty() ? nullptr : d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    if (sig == nullptr)
        return {};
    // DER integers vary in length, so r and s are each left-padded with zeros to the byte length
    // of the group order: 256 bits give 32 + 32 bytes, 521 bits give 66 + 66.
    const int half = (EVP_PKEY_get_bits(Key(m_key)) + 7) / 8;
    Bytes plain(static_cast<std::size_t>(2 * half));
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), plain.data(), half);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), plain.data() + half, half);
    ECDSA_SIG_free(sig);
    return plain;
}
