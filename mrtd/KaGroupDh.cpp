// Modular arithmetic of the access protocols on OpenSSL's BIGNUM; every
// value a peer sends is range- and subgroup-checked before it is used.
#include "mrtd/KaGroupDh.h"

#include "platform/Random.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

// A modulus under 512 bits or an even one leaves m_ctx null, so Ok() stays false and the
// operations return empty, null or false. The members are still moved in, so Ok() must be asked
// rather than m_p.
CDhKaGroup::CDhKaGroup(Bn p, Bn g, Bn q) : m_p(std::move(p)), m_g(std::move(g)), m_q(std::move(q))
{
    if (!m_p || !m_g || BN_num_bits(m_p.get()) < 512 || BN_is_odd(m_p.get()) == 0)
        return;
    m_ctx = BN_CTX_new();
    m_bytes = static_cast<unsigned>(BN_num_bytes(m_p.get()));
}

CDhKaGroup::~CDhKaGroup()
{
    BN_CTX_free(m_ctx);
}

Bn CDhKaGroup::PrivateFrom(const PaceBytes& bigEndian)
{
    return Bn(BN_bin2bn(bigEndian.data(), static_cast<int>(bigEndian.size()), nullptr));
}

Bn CDhKaGroup::RandomPrivate()
{
    if (!Ok())
        return nullptr;
    // As many bits as p has, drawn until the value lies in [1, p - 2].
    PaceBytes bytes(m_bytes);
    // Counts the unused top bits of the first byte. A 1023-bit p takes 128 bytes, so spare is 1
    // and the mask below is 0x7F. Each draw then has at most as many bits as p, and at least about
    // half of the draws land in range.
    const int spare = static_cast<int>(m_bytes * 8) - BN_num_bits(m_p.get());
    Bn limit(BN_dup(m_p.get()));
    if (!limit || BN_sub_word(limit.get(), 1) != 1)
        return nullptr;
    // An out-of-range draw is thrown away rather than reduced modulo p, which would favour small
    // values. The bound of 64 ends the loop even if the source keeps giving unusable bytes; the
    // caller then gets null.
    for (int attempt = 0; attempt < 64; ++attempt) {
        CurrentRandom().Fill(bytes.data(), bytes.size());
        bytes[0] &= static_cast<unsigned char>(0xFF >> spare);
        Bn k = PrivateFrom(bytes);
        if (k && !BN_is_zero(k.get()) && BN_cmp(k.get(), limit.get()) < 0) {
            OPENSSL_cleanse(bytes.data(), bytes.size());
            return k;
        }
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return nullptr;
}

PaceBytes CDhKaGroup::Encode(const BIGNUM* y) const
{
    PaceBytes out(static_cast<std::size_t>(BN_num_bytes(y)));
    BN_bn2bin(y, out.data());
    return out;
}

// Turns bytes into a number that the other methods may calculate with. One byte more than p is
// accepted, which leaves room for a leading zero; the range check on the value decides.
Bn CDhKaGroup::Element(const PaceBytes& encoded)
{
    if (!Ok() || encoded.empty() || encoded.size() > m_bytes + 1)
        return nullptr;
    Bn y(BN_bin2bn(encoded.data(), static_cast<int>(encoded.size()), nullptr));
    Bn limit(BN_dup(m_p.get()));
    // The bounds shut out 0, 1 and p - 1, whose powers take at most two values and would make the
    // shared secret predictable.
    if (!y || !limit || BN_sub_word(limit.get(), 1) != 1 || BN_cmp(y.get(), BN_value_one()) <= 0 ||
        BN_cmp(y.get(), limit.get()) >= 0)
        return nullptr;
    if (m_q) {
        Bn check(BN_new());
        if (!check || BN_mod_exp(check.get(), y.get(), m_q.get(), m_p.get(), m_ctx) != 1 ||
            !BN_is_one(check.get()))
            return nullptr;
    }
    return y;
}

PaceBytes CDhKaGroup::PublicOf(const BIGNUM* k)
{
    Bn y(BN_new());
    // A result of 1 is refused because it is the neutral element, as k = 0 would give.
    if (!Ok() || k == nullptr || !y || BN_mod_exp(y.get(), m_g.get(), k, m_p.get(), m_ctx) != 1 ||
        BN_is_one(y.get()))
        return {};
    return Encode(y.get());
}

PaceBytes CDhKaGroup::Agree(const BIGNUM* k, const PaceBytes& peer)
{
    // A null k skips decoding, so the one test of y below covers both bad arguments.
    Bn y = k != nullptr ? Element(peer) : nullptr;
    Bn shared(BN_new());
    if (!y || !shared || BN_mod_exp(shared.get(), y.get(), k, m_p.get(), m_ctx) != 1 ||
        BN_cmp(shared.get(), BN_value_one()) <= 0)
        return {};
    return Encode(shared.get());
}

PaceBytes CDhKaGroup::Secret(const PaceBytes& element)
{
    Bn y(Ok() && !element.empty() ? BN_bin2bn(element.data(), static_cast<int>(element.size()), nullptr)
                                  : nullptr);
    PaceBytes out(m_bytes);
    // Padding keeps the leading zeros that Encode drops, so the secret has the length of p
    // whatever its value. A value too long for that length gives an empty result.
    if (!y || BN_bn2binpad(y.get(), out.data(), static_cast<int>(out.size())) < 0)
        return {};
    return out;
}

PaceBytes CDhKaGroup::Compress(const PaceBytes& element)
{
    // The buffer is larger than needed; the resize below cuts it to the 20 bytes of SHA-1.
    PaceBytes digest(32);
    unsigned size = 0;
    if (element.empty() ||
        EVP_Digest(element.data(), element.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1)
        return {};
    digest.resize(size);
    return digest;
}

bool CDhKaGroup::Same(const PaceBytes& a, const PaceBytes& b)
{
    Bn first = Element(a);
    Bn second = Element(b);
    // Compares numbers, not bytes, so a leading zero makes no difference. Two invalid encodings
    // are not the same.
    return first && second && BN_cmp(first.get(), second.get()) == 0;
}

// Computes g^s * H mod p. In small numbers, p = 23, g = 2, s = 3 and H = 4 give 8 * 4 = 32, so the
// new generator is 9.
bool CDhKaGroup::MapGeneric(const PaceBytes& s, const PaceBytes& h)
{
    Bn hValue = Element(h);
    Bn scalar = PrivateFrom(s);
    Bn mapped(BN_new());
    if (!hValue || !scalar || !mapped ||
        BN_mod_exp(mapped.get(), m_g.get(), scalar.get(), m_p.get(), m_ctx) != 1 ||
        BN_mod_mul(mapped.get(), mapped.get(), hValue.get(), m_p.get(), m_ctx) != 1 ||
        BN_cmp(mapped.get(), BN_value_one()) <= 0)
        return false;
    // The generator changes only after every check has passed; a failed mapping leaves the old one
    // in place.
    m_g = std::move(mapped);
    return true;
}

// With p = 23, q = 11 and x = 5 the exponent is 22 / 11 = 2, and 25 mod 23 gives the generator 2.
// A result of 0 or 1 generates nothing useful and is refused.
bool CDhKaGroup::MapIntegrated(const BIGNUM* x)
{
    // f_g(x) = x^a mod p with a = (p - 1) / q: needs the subgroup's order.
    Bn a(BN_new()), rest(BN_new()), mapped(BN_new());
    Bn pMinusOne(BN_dup(m_p.get()));
    if (!Ok() || !m_q || x == nullptr || !a || !rest || !mapped || !pMinusOne ||
        BN_sub_word(pMinusOne.get(), 1) != 1 ||
        BN_div(a.get(), rest.get(), pMinusOne.get(), m_q.get(), m_ctx) != 1 ||
        BN_mod_exp(mapped.get(), x, a.get(), m_p.get(), m_ctx) != 1 ||
        BN_cmp(mapped.get(), BN_value_one()) <= 0)
        return false;
    m_g = std::move(mapped);
    return true;
}
