// R_p on our triple DES or OpenSSL's AES; f_G on OpenSSL's BIGNUM arithmetic.
#include "mrtd/IntegratedMapping.h"

#include "mrtd/SmAesSuite.h"

#include "crypto/Des.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

namespace {

// The 16-byte pair goes with a 16-byte s and the 32-byte pair with a 32-byte s, so each round
// yields as many bits as s has.
const PaceBytes kC0Short = {0xA6, 0x68, 0x89, 0x2A, 0x7C, 0x41, 0xE3, 0xCA,
                            0x73, 0x9F, 0x40, 0xB0, 0x57, 0xD8, 0x59, 0x04};
const PaceBytes kC1Short = {0xA4, 0xE1, 0x36, 0xAC, 0x72, 0x5F, 0x73, 0x8B,
                            0x01, 0xC1, 0xF6, 0x02, 0x17, 0xC1, 0x88, 0xAD};
const PaceBytes kC0Long = {0xD4, 0x63, 0xD6, 0x52, 0x34, 0x12, 0x4E, 0xF7, 0x89, 0x70, 0x54,
                           0x98, 0x6D, 0xCA, 0x0A, 0x17, 0x4E, 0x28, 0xDF, 0x75, 0x8C, 0xBA,
                           0xA0, 0x3F, 0x24, 0x06, 0x16, 0x41, 0x4D, 0x5A, 0x16, 0x76};
const PaceBytes kC1Long = {0x54, 0xBD, 0x72, 0x55, 0xF0, 0xAA, 0xF8, 0x31, 0xBE, 0xC3, 0x42,
                           0x3F, 0xCF, 0x39, 0xD6, 0x9B, 0x6C, 0xBF, 0x06, 0x66, 0x77, 0xD0,
                           0xFA, 0xAE, 0x5A, 0xAD, 0xD9, 0x9D, 0xF8, 0xE5, 0x35, 0x17};

// E(key, data) in CBC mode with a zero chaining value; the key is cut to
// the cipher's key length. Empty when the cipher fails.
PaceBytes Encrypt(PaceCipher cipher, const PaceBytes& key, const PaceBytes& data)
{
    // A longer key is allowed because the chained keys are as long as s: a cipher with 24-byte
    // keys uses the first 24 of 32 bytes.
    const unsigned keyLength = PaceKeyLength(cipher);
    if (key.size() < keyLength)
        return {};
    // Encrypted in place and without padding, so data must be whole blocks; 16 and 32 bytes are,
    // for either cipher.
    PaceBytes out = data;
    if (cipher == PaceCipher::Tdes) {
        unsigned char chain[8] = {};
        if (TripleDesCbc(DES_ENCRYPT, chain, key.data(), static_cast<unsigned>(out.size()), out.data()) != 0)
            return {};
        return out;
    }
    const PaceBytes cut(key.begin(), key.begin() + keyLength);
    const unsigned char iv[16] = {};
    if (AesCbc(true, cut, iv, out.data(), static_cast<unsigned>(out.size())) != 0)
        return {};
    return out;
}

// x^e mod p into out.
bool ModExp(BIGNUM* out, const BIGNUM* x, const BIGNUM* e, const BIGNUM* p, BN_CTX* ctx)
{
    return BN_mod_exp(out, x, e, p, ctx) == 1;
}

} // namespace

PaceBytes IntegratedMappingStream(PaceCipher cipher, const PaceBytes& s, const PaceBytes& t, int primeBits)
{
    if ((s.size() != 16 && s.size() != 32) || t.size() != PaceKeyLength(cipher) || primeBits <= 0)
        return {};
    const bool wide = s.size() == 32;
    const PaceBytes& c0 = wide ? kC0Long : kC0Short;
    const PaceBytes& c1 = wide ? kC1Long : kC1Short;
    const std::size_t blockBits = s.size() * 8;
    // Rounds up to whole blocks. A 256-bit prime needs 320 bits: with a 16-byte s that is (320 +
    // 127) / 128 = 3 rounds, with a 32-byte s (320 + 255) / 256 = 2. The 64 extra bits keep the
    // result of the later reduction close to uniform.
    const std::size_t rounds = (static_cast<std::size_t>(primeBits) + 64 + blockBits - 1) / blockBits;
    // The nonce s is the data here and t the key. The result is only the first round's key and
    // does not enter the stream.
    PaceBytes key = Encrypt(cipher, t, s);
    PaceBytes stream;
    for (std::size_t i = 0; i < rounds && !key.empty(); ++i) {
        // Both encryptions use the same key: c1 gives this round's output, c0 the key of the next
        // round. The key may be wiped only after both.
        const PaceBytes block = Encrypt(cipher, key, c1);
        PaceBytes next = Encrypt(cipher, key, c0);
        OPENSSL_cleanse(key.data(), key.size());
        // A failed output block also empties the next key, so the loop condition and the final
        // check need to look at the key alone.
        if (block.empty())
            next.clear();
        stream.insert(stream.end(), block.begin(), block.end());
        key = std::move(next);
    }
    // The last round derives one more key that encrypts nothing; that it is not empty shows that
    // every step succeeded.
    const bool complete = !key.empty();
    OPENSSL_cleanse(key.data(), key.size());
    if (!complete) {
        OPENSSL_cleanse(stream.data(), stream.size());
        return {};
    }
    return stream;
}

Bn IntegratedMappingField(PaceCipher cipher, const PaceBytes& s, const PaceBytes& t, const BIGNUM* p)
{
    if (p == nullptr)
        return nullptr;
    PaceBytes stream = IntegratedMappingStream(cipher, s, t, BN_num_bits(p));
    // The bytes are read as a big-endian number, so the first round's block is the most
    // significant. An empty stream leaves value null, which ends in a null result below.
    Bn value(stream.empty() ? nullptr : BN_bin2bn(stream.data(), static_cast<int>(stream.size()), nullptr));
    OPENSSL_cleanse(stream.data(), stream.size());
    BN_CTX* ctx = BN_CTX_new();
    Bn reduced(BN_new());
    // BN_nnmod gives a result from 0 to p - 1. The pointers are tested first, so a failed
    // allocation never reaches it.
    const bool ok = value && ctx != nullptr && reduced && BN_nnmod(reduced.get(), value.get(), p, ctx) == 1;
    BN_CTX_free(ctx);
    return ok ? std::move(reduced) : nullptr;
}

EcPoint EcPointEncoding(CPaceCurve& curve, const BIGNUM* t)
{
    // The context is borrowed from the curve and is not freed here.
    BN_CTX* ctx = curve.Context();
    Bn p(BN_new()), a(BN_new()), b(BN_new());
    if (ctx == nullptr || !p || !a || !b || !curve.Coefficients(p.get(), a.get(), b.get()) ||
        BN_mod_word(p.get(), 4) != 3)
        return nullptr;
    Bn alpha(BN_new()), sum(BN_new()), x2(BN_new()), x3(BN_new()), h2(BN_new()), u(BN_new()),
        e(BN_new()), big(BN_new()), tmp(BN_new()), tmp2(BN_new()), y(BN_new());
    for (const Bn* n : {&alpha, &sum, &x2, &x3, &h2, &u, &e, &big, &tmp, &tmp2, &y})
        if (!*n)
            return nullptr;
    BN_CTX_start(ctx);
    // The first failing step skips the rest. A zero sum has no inverse, so t = 0, 1 or p - 1 gives
    // no point. The inverse must be taken before sum is raised by one for the numerator. For a
    // square h2, A is the inverse of its root, so a single exponentiation gives both the test and
    // the root. With p = 11 and h2 = 3, the exponent is 10 - 3 = 7, A = 9, and A^2 h2 = 243 = 1
    // mod 11; then y = 27 mod 11 = 5, and 5^2 = 3 mod 11.
    const bool ok =
        // alpha = -t^2; sum = alpha + alpha^2
        BN_mod_sqr(tmp.get(), t, p.get(), ctx) && BN_mod_sub(alpha.get(), p.get(), tmp.get(), p.get(), ctx) &&
        BN_mod_sqr(tmp.get(), alpha.get(), p.get(), ctx) &&
        BN_mod_add(sum.get(), alpha.get(), tmp.get(), p.get(), ctx) && !BN_is_zero(sum.get()) &&
        // X2 = -b (1 + sum) / (a sum)
        BN_mod_mul(tmp.get(), a.get(), sum.get(), p.get(), ctx) &&
        BN_mod_inverse(tmp2.get(), tmp.get(), p.get(), ctx) != nullptr &&
        BN_add_word(sum.get(), 1) && BN_mod_mul(tmp.get(), b.get(), sum.get(), p.get(), ctx) &&
        BN_mod_sub(tmp.get(), p.get(), tmp.get(), p.get(), ctx) &&
        BN_mod_mul(x2.get(), tmp.get(), tmp2.get(), p.get(), ctx) &&
        // X3 = alpha X2
        BN_mod_mul(x3.get(), alpha.get(), x2.get(), p.get(), ctx) &&
        // h2 = X2^3 + a X2 + b
        BN_mod_sqr(tmp.get(), x2.get(), p.get(), ctx) && BN_mod_add(tmp.get(), tmp.get(), a.get(), p.get(), ctx) &&
        BN_mod_mul(tmp.get(), tmp.get(), x2.get(), p.get(), ctx) &&
        BN_mod_add(h2.get(), tmp.get(), b.get(), p.get(), ctx) &&
        // U = t^3 h2
        BN_mod_sqr(tmp.get(), t, p.get(), ctx) && BN_mod_mul(tmp.get(), tmp.get(), t, p.get(), ctx) &&
        BN_mod_mul(u.get(), tmp.get(), h2.get(), p.get(), ctx) &&
        // A = h2^(p - 1 - (p + 1) / 4)
        BN_copy(tmp.get(), p.get()) && BN_add_word(tmp.get(), 1) && BN_rshift(tmp.get(), tmp.get(), 2) &&
        BN_copy(e.get(), p.get()) && BN_sub_word(e.get(), 1) && BN_sub(e.get(), e.get(), tmp.get()) &&
        ModExp(big.get(), h2.get(), e.get(), p.get(), ctx) &&
        // A^2 h2 = 1: (X2, A h2), else (X3, A U)
        BN_mod_sqr(tmp.get(), big.get(), p.get(), ctx) && BN_mod_mul(tmp.get(), tmp.get(), h2.get(), p.get(), ctx);
    EcPoint point;
    if (ok) {
        // When h2 is not a square, A^2 h2 is -1 and the curve equation at X3 has the value -t^6
        // h2. That is the square of A U, so no second root is needed.
        const bool first = BN_is_one(tmp.get());
        if (BN_mod_mul(y.get(), big.get(), first ? h2.get() : u.get(), p.get(), ctx))
            point = curve.Point(first ? x2.get() : x3.get(), y.get());
    }
    BN_CTX_end(ctx);
    return point;
}
