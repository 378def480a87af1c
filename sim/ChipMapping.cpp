/*
 * Supplies the two steps of PACE's integrated mapping: PseudoRandomField stretches two byte
 * strings into a number below p, and PointEncoding turns such a number into a curve point that
 * CChipGroup can take as its new generator. For a prime field the second step is not used. Both
 * return null for input they cannot handle, and the caller owns what they return.
 */
#include "sim/ChipMapping.h"

#include "sim/AesCrypto.h"
#include "sim/ChipCrypto.h"

namespace {

std::size_t KeyBytes(PaceCipherKind cipher)
{
    return cipher == PaceCipherKind::Aes192 ? 24 : cipher == PaceCipherKind::Aes256 ? 32 : 16;
}

// E(key, data): CBC with a zero IV, the key cut to the cipher's length.
Bytes E(PaceCipherKind cipher, const Bytes& key, const Bytes& data)
{
    // The key handed in can be longer than the cipher takes: with a 32-byte s the chained keys are
    // 32 bytes, of which AES-192 uses the first 24. It must hold at least KeyBytes(cipher) bytes.
    const Bytes cut(key.begin(), key.begin() + static_cast<long>(KeyBytes(cipher)));
    if (cipher == PaceCipherKind::Tdes)
        return TdesCbcEncrypt(cut, data);
    return AesCbcEncrypt(cut, Bytes(16, 0), data);
}

Bytes FromHex(const char* hex)
{
    Bytes out;
    ParseHex(hex, &out);
    return out;
}

}  // namespace

BIGNUM* PseudoRandomField(PaceCipherKind cipher, const Bytes& s, const Bytes& t, const BIGNUM* p)
{
    const std::size_t l = s.size() * 8;
    if ((l != 128 && l != 256) || t.size() != KeyBytes(cipher))
        return nullptr;
    const Bytes c0 = FromHex(l == 128 ? "a668892a7c41e3ca739f40b057d85904"
                                      : "d463d65234124ef7897054986dca0a174e28df758cbaa03f240616414d5a1676");
    const Bytes c1 = FromHex(l == 128 ? "a4e136ac725f738b01c1f60217c188ad"
                                      : "54bd7255f0aaf831bec3423fcf39d69b6cbf066677d0faae5aadd99df8e53517");
    // Enough blocks for at least 64 bits more than p, which keeps the bias of the final reduction
    // negligible. For a 256-bit p and l = 128, (256 + 64 + 127) / 128 gives 3 blocks.
    const std::size_t n = (static_cast<std::size_t>(BN_num_bits(p)) + 64 + l - 1) / l;
    Bytes key = E(cipher, t, s);
    Bytes x;
    for (std::size_t i = 0; i < n; ++i) {
        // Output and next key are both made under the current key, so the output block has to come
        // before the key is replaced.
        const Bytes block = E(cipher, key, c1);
        x.insert(x.end(), block.begin(), block.end());
        key = E(cipher, key, c0);
    }
    BIGNUM* value = BN_bin2bn(x.data(), static_cast<int>(x.size()), nullptr);
    BN_CTX* ctx = BN_CTX_new();
    BN_nnmod(value, value, p, ctx);
    BN_CTX_free(ctx);
    return value;
}

EC_POINT* PointEncoding(const EC_GROUP* group, const BIGNUM* t, BN_CTX* ctx)
{
    BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new();
    EC_GROUP_get_curve(group, p, a, b, ctx);
    EC_POINT* point = nullptr;
    // The square root below by a single exponentiation works only for p = 3 mod 4; other primes
    // give null. The prime of P-224 is 1 mod 4, which is why the card factory refuses that curve
    // for this mapping.
    if (BN_mod_word(p, 4) == 3) {
        BIGNUM *alpha = BN_new(), *x2 = BN_new(), *x3 = BN_new(), *h2 = BN_new(), *u = BN_new(),
               *aa = BN_new(), *e = BN_new(), *r = BN_new(), *y = BN_new();
        // alpha = -t^2; X2 = -b a^-1 (1 + (alpha + alpha^2)^-1); X3 = alpha X2
        BN_mod_sqr(r, t, p, ctx);
        BN_mod_sub(alpha, p, r, p, ctx);
        BN_mod_sqr(r, alpha, p, ctx);
        BN_mod_add(r, r, alpha, p, ctx);
        BN_mod_inverse(r, r, p, ctx);
        BN_add_word(r, 1);
        BN_mod_inverse(e, a, p, ctx);
        BN_mod_mul(r, r, e, p, ctx);
        BN_mod_mul(r, r, b, p, ctx);
        BN_mod_sub(x2, p, r, p, ctx);
        BN_mod_mul(x3, alpha, x2, p, ctx);
        // h2 = X2^3 + a X2 + b; U = t^3 h2; A = h2^(p - 1 - (p + 1) / 4)
        BN_mod_sqr(r, x2, p, ctx);
        BN_mod_mul(r, r, x2, p, ctx);
        BN_mod_mul(e, a, x2, p, ctx);
        BN_mod_add(r, r, e, p, ctx);
        BN_mod_add(h2, r, b, p, ctx);
        BN_mod_sqr(r, t, p, ctx);
        BN_mod_mul(r, r, t, p, ctx);
        BN_mod_mul(u, r, h2, p, ctx);
        // One exponentiation yields both the test and the root: if h2 is a square, A is the
        // inverse of its root and A h2 the root. With p = 23, e is 23 - 6 - 1 = 16; h2 = 2 gives A
        // = 9, 81 * 2 mod 23 = 1, and y = 18, whose square is 2.
        BN_copy(e, p);
        BN_add_word(e, 1);
        BN_rshift(e, e, 2);
        BN_sub(e, p, e);
        BN_sub_word(e, 1);
        BN_mod_exp(aa, h2, e, p, ctx);
        // A^2 h2 = 1: (X2, A h2); else (X3, A U)
        BN_mod_sqr(r, aa, p, ctx);
        BN_mod_mul(r, r, h2, p, ctx);
        // The curve equation at X3 gives -t^6 h2. As -1 is no square for these primes, X3 has a
        // root when h2 has none.
        const bool first = BN_is_one(r);
        BN_mod_mul(y, aa, first ? h2 : u, p, ctx);
        point = EC_POINT_new(group);
        if (EC_POINT_set_affine_coordinates(group, point, first ? x2 : x3, y, ctx) != 1 ||
            EC_POINT_is_on_curve(group, point, ctx) != 1) {
            EC_POINT_free(point);
            point = nullptr;
        }
        for (BIGNUM* n : {alpha, x2, x3, h2, u, aa, e, r, y})
            BN_free(n);
    }
    BN_free(p);
    BN_free(a);
    BN_free(b);
    return point;
}
