// The terminal's signature of terminal authentication, on OpenSSL.
#include "mrtd/TerminalAuth.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <algorithm>

namespace {

// id-TA = 0.4.0.127.0.7.2.2.2; then 1 RSA or 2 ECDSA; then the variant.
const std::vector<unsigned char> kTa = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x02};

// The defaults stand for RSA with PKCS #1 v1.5 padding; AlgorithmOf changes only what the OID asks
// for.
struct Algorithm {
    bool ecdsa = false;
    bool pss = false;
    const EVP_MD* md = nullptr;
};

// Use out only after a true return: ecdsa is already set when an ECDSA variant turns out to be out
// of range.
bool AlgorithmOf(const std::vector<unsigned char>& oid, Algorithm* out)
{
    // The size is tested first, so std::equal cannot read past the end of a shorter OID. A match
    // has ten bytes: eight of prefix, then family and variant.
    if (oid.size() != kTa.size() + 2 || !std::equal(kTa.begin(), kTa.end(), oid.begin()))
        return false;
    const unsigned char family = oid[kTa.size()];
    const unsigned char variant = oid[kTa.size() + 1];
    if (family == 2) {
        out->ecdsa = true;
        const EVP_MD* hashes[] = {EVP_sha1(), EVP_sha224(), EVP_sha256(), EVP_sha384(), EVP_sha512()};
        if (variant < 1 || variant > 5)
            return false;
        // Variants count from 1 and the array from 0, so variant 3 takes hashes[2], SHA-256.
        out->md = hashes[variant - 1];
        return true;
    }
    if (family != 1)
        return false;
    switch (variant) {
    case 1: out->md = EVP_sha1(); break;
    case 2: out->md = EVP_sha256(); break;
    case 3: out->md = EVP_sha1(); out->pss = true; break;
    case 4: out->md = EVP_sha256(); out->pss = true; break;
    case 5: out->md = EVP_sha512(); break;
    case 6: out->md = EVP_sha512(); out->pss = true; break;
    default: return false;
    }
    return true;
}

// DER ECDSA-Sig-Value to r || s, each as long as the group order.
std::vector<unsigned char> Plain(const std::vector<unsigned char>& der, int orderBits)
{
    // d2i_ECDSA_SIG advances the pointer it is given, so it works on this copy.
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    // Bits are rounded up to whole bytes: an order of 521 bits gives (521 + 7) / 8 = 66, so the
    // result has 132 bytes.
    const std::size_t half = static_cast<std::size_t>((orderBits + 7) / 8);
    std::vector<unsigned char> out(2 * half);
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    // r and s still belong to sig, so they must be copied out before ECDSA_SIG_free.
    if (sig != nullptr)
        ECDSA_SIG_get0(sig, &r, &s);
    // BN_bn2binpad fills short numbers with leading zeros, which keeps s at offset half; it fails
    // when a number does not fit.
    const bool ok = sig != nullptr && half > 0 && BN_bn2binpad(r, out.data(), static_cast<int>(half)) >= 0 &&
                    BN_bn2binpad(s, out.data() + half, static_cast<int>(half)) >= 0;
    ECDSA_SIG_free(sig);
    return ok ? out : std::vector<unsigned char>{};
}

} // namespace

std::vector<unsigned char> TerminalSignature(EVP_PKEY* key, const std::vector<unsigned char>& taOid,
                                             const std::vector<unsigned char>& message)
{
    Algorithm algorithm;
    if (key == nullptr || !AlgorithmOf(taOid, &algorithm))
        return {};
    const int type = EVP_PKEY_get_base_id(key);
    if ((algorithm.ecdsa && type != EVP_PKEY_EC) || (!algorithm.ecdsa && type != EVP_PKEY_RSA))
        return {};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    std::vector<unsigned char> signature;
    std::size_t length = 0;
    bool ok = context != nullptr &&
              EVP_DigestSignInit(context, &keyContext, algorithm.md, nullptr, key) == 1;
    // The padding can be set only now, since EVP_DigestSignInit creates keyContext. That context
    // belongs to the digest context and is freed with it.
    if (ok && algorithm.pss)
        ok = EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) == 1;
    else if (ok && !algorithm.ecdsa)
        ok = EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1;
    // The call without a buffer yields an upper bound for the length. The second call reports the
    // bytes really written, often fewer for DER ECDSA, hence the second resize.
    ok = ok && EVP_DigestSign(context, nullptr, &length, message.data(), message.size()) == 1;
    if (ok) {
        signature.resize(length);
        ok = EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1;
        signature.resize(ok ? length : 0);
    }
    EVP_MD_CTX_free(context);
    // Empties this thread's OpenSSL error queue, so that a failure here is not taken for one of a
    // later call.
    ERR_clear_error();
    if (!ok)
        return {};
    return algorithm.ecdsa ? Plain(signature, EVP_PKEY_get_bits(key)) : signature;
}
