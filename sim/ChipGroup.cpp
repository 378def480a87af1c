/*
 * Runs Diffie-Hellman for the chip over a curve or a prime field behind one interface, with a
 * non-null m_group selecting the curve branch. A group is built from a parameter ID or from a key;
 * scalars from Key then go to Public, which uses the current generator, and to Agree, which uses
 * the peer's element. The Map calls replace the generator in place, so Public gives different
 * results before and after them. Agree, Valid and MapGeneric check incoming elements before use.
 * The methods share the scratch context m_ctx even when const, so one object must not serve two
 * threads at once.
 */
#include "sim/ChipGroup.h"

#include "sim/ChipCrypto.h"
#include "sim/ChipMapping.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

int ChipCurveNid(int id)
{
    switch (id) {
    case 8: return NID_X9_62_prime192v1;
    case 9: return NID_brainpoolP192r1;
    case 10: return NID_secp224r1;
    case 11: return NID_brainpoolP224r1;
    case 12: return NID_X9_62_prime256v1;
    case 13: return NID_brainpoolP256r1;
    case 14: return NID_brainpoolP320r1;
    case 15: return NID_secp384r1;
    case 16: return NID_brainpoolP384r1;
    case 17: return NID_brainpoolP512r1;
    case 18: return NID_secp521r1;
    default: return 0;
    }
}

namespace {

SimBn Param(EVP_PKEY* key, const char* name)
{
    // With a null pointer OpenSSL allocates the number itself and the SimBn takes it over. A
    // parameter the key lacks leaves it null, which callers test.
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key, name, &value);
    return SimBn(value);
}

}  // namespace

Bytes Sha1Digest(const Bytes& data)
{
    return Sha1Of(data);
}

std::unique_ptr<CChipGroup> CChipGroup::Standard(int id)
{
    if (id >= 0 && id <= 2) {
        // The DHX key type is used because it carries q besides p and g, which the subgroup check
        // in Value and the integrated mapping need.
        const char* names[] = {"dh_1024_160", "dh_2048_224", "dh_2048_256"};
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DHX", nullptr);
        EVP_PKEY* params = nullptr;
        OSSL_PARAM request[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                                                 const_cast<char*>(names[id]), 0),
                                OSSL_PARAM_construct_end()};
        EVP_PKEY_paramgen_init(ctx);
        EVP_PKEY_CTX_set_params(ctx, request);
        EVP_PKEY_paramgen(ctx, &params);
        EVP_PKEY_CTX_free(ctx);
        // OfKey takes copies of the numbers, so the parameters can be freed at once. If generation
        // failed, params is still null and OfKey returns null.
        auto group = OfKey(params);
        EVP_PKEY_free(params);
        return group;
    }
    EC_GROUP* named = ChipCurveNid(id) != 0 ? EC_GROUP_new_by_curve_name(ChipCurveNid(id)) : nullptr;
    if (named == nullptr)
        return nullptr;
    std::unique_ptr<CChipGroup> group(new CChipGroup());
    group->m_ctx = BN_CTX_new();
    group->m_group = named;
    // The generator must be a copy: the original belongs to the curve object, while m_g is freed
    // by the destructor and by the mappings.
    group->m_g = EC_POINT_dup(EC_GROUP_get0_generator(named), named);
    group->m_p.reset(BN_new());
    EC_GROUP_get_curve(named, group->m_p.get(), nullptr, nullptr, group->m_ctx);
    return group;
}

std::unique_ptr<CChipGroup> CChipGroup::OfKey(EVP_PKEY* key)
{
    if (key == nullptr)
        return nullptr;
    std::unique_ptr<CChipGroup> group(new CChipGroup());
    group->m_ctx = BN_CTX_new();
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
        OSSL_PARAM* params = nullptr;
        EVP_PKEY_todata(key, EVP_PKEY_KEY_PARAMETERS, &params);
        // The curve is rebuilt from exported parameters and so does not depend on how long the key
        // lives.
        group->m_group = EC_GROUP_new_from_params(params, nullptr, nullptr);
        OSSL_PARAM_free(params);
        if (group->m_group == nullptr)
            return nullptr;
        group->m_g = EC_POINT_dup(EC_GROUP_get0_generator(group->m_group), group->m_group);
        group->m_p.reset(BN_new());
        EC_GROUP_get_curve(group->m_group, group->m_p.get(), nullptr, nullptr, group->m_ctx);
        return group;
    }
    group->m_p = Param(key, OSSL_PKEY_PARAM_FFC_P);
    group->m_dhG = Param(key, OSSL_PKEY_PARAM_FFC_G);
    group->m_q = Param(key, OSSL_PKEY_PARAM_FFC_Q);
    // A DH key may come without q. That failed lookup is no error here, so its queue entry is
    // dropped and only p and g are required.
    ERR_clear_error();
    if (!group->m_p || !group->m_dhG)
        return nullptr;
    return group;
}

CChipGroup::~CChipGroup()
{
    EC_POINT_free(m_g);
    EC_GROUP_free(m_group);
    BN_CTX_free(m_ctx);
}

// Bits are rounded up to whole bytes: the 521-bit prime gives 66, so a point on that curve takes 1
// + 2 * 66 = 133 bytes.
std::size_t CChipGroup::ElementBytes() const
{
    return static_cast<std::size_t>(BN_num_bytes(m_p.get()));
}

const BIGNUM* CChipGroup::Order() const
{
    return Ec() ? EC_GROUP_get0_order(m_group) : m_q.get();
}

SimBn CChipGroup::Key(const Bytes& fixed) const
{
    // Fixed bytes are used as they stand, with no reduction by the order.
    if (!fixed.empty())
        return SimBn(BN_bin2bn(fixed.data(), static_cast<int>(fixed.size()), nullptr));
    SimBn k(BN_new());
    const BIGNUM* limit = Order() != nullptr ? Order() : m_p.get();
    // BN_rand_range can return 0, which would make the public value the neutral element, so 0 is
    // drawn again. Without a known order, p is the limit.
    do
        BN_rand_range(k.get(), limit);
    while (BN_is_zero(k.get()));
    return k;
}

EC_POINT* CChipGroup::Point(const Bytes& encoded) const
{
    EC_POINT* point = EC_POINT_new(m_group);
    // The length test turns away compressed points and the one-byte encoding of infinity; the
    // conversion itself fails for a point off the curve.
    if (encoded.size() != 1 + 2 * ElementBytes() || encoded[0] != 0x04 ||
        EC_POINT_oct2point(m_group, point, encoded.data(), encoded.size(), m_ctx) != 1) {
        EC_POINT_free(point);
        ERR_clear_error();
        return nullptr;
    }
    return point;
}

Bytes CChipGroup::Encode(const EC_POINT* point) const
{
    Bytes out(1 + 2 * ElementBytes());
    out.resize(EC_POINT_point2oct(m_group, point, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), m_ctx));
    return out;
}

SimBn CChipGroup::Value(const Bytes& encoded) const
{
    // One byte more than p is allowed, which leaves room for a leading zero byte.
    if (encoded.empty() || encoded.size() > ElementBytes() + 1)
        return nullptr;
    SimBn y(BN_bin2bn(encoded.data(), static_cast<int>(encoded.size()), nullptr));
    SimBn top(BN_dup(m_p.get()));
    BN_sub_word(top.get(), 1);
    // Accepts 2 to p - 2, since 1 and p - 1 generate only tiny subgroups.
    if (BN_cmp(y.get(), BN_value_one()) <= 0 || BN_cmp(y.get(), top.get()) >= 0)
        return nullptr;
    // With q known, the value must lie in the subgroup of order q. For p = 23 and q = 11, 2 passes
    // because 2^11 mod 23 is 1, while 5^11 mod 23 is 22 and 5 is refused.
    if (m_q) {
        SimBn check(BN_new());
        BN_mod_exp(check.get(), y.get(), m_q.get(), m_p.get(), m_ctx);
        if (!BN_is_one(check.get()))
            return nullptr;
    }
    return y;
}

bool CChipGroup::Valid(const Bytes& element) const
{
    if (Ec()) {
        EC_POINT* point = Point(element);
        EC_POINT_free(point);
        return point != nullptr;
    }
    return Value(element) != nullptr;
}

Bytes CChipGroup::Public(const BIGNUM* k) const
{
    if (Ec()) {
        EC_POINT* point = EC_POINT_new(m_group);
        EC_POINT_mul(m_group, point, nullptr, m_g, k, m_ctx);
        Bytes out = Encode(point);
        EC_POINT_free(point);
        return out;
    }
    SimBn y(BN_new());
    BN_mod_exp(y.get(), m_dhG.get(), k, m_p.get(), m_ctx);
    // The integer is written without padding, so a value with a leading zero byte comes out
    // shorter than p. Secret restores the full length.
    Bytes out(static_cast<std::size_t>(BN_num_bytes(y.get())));
    BN_bn2bin(y.get(), out.data());
    return out;
}

Bytes CChipGroup::Agree(const BIGNUM* k, const Bytes& peer) const
{
    if (Ec()) {
        EC_POINT* point = Point(peer);
        if (point == nullptr)
            return {};
        EC_POINT* shared = EC_POINT_new(m_group);
        EC_POINT_mul(m_group, shared, nullptr, point, k, m_ctx);
        // Infinity has no x coordinate for Secret to take, so it is reported as empty, just like
        // an invalid peer.
        Bytes out = EC_POINT_is_at_infinity(m_group, shared) ? Bytes{} : Encode(shared);
        EC_POINT_free(point);
        EC_POINT_free(shared);
        return out;
    }
    SimBn y = Value(peer);
    if (!y)
        return {};
    SimBn shared(BN_new());
    BN_mod_exp(shared.get(), y.get(), k, m_p.get(), m_ctx);
    Bytes out(static_cast<std::size_t>(BN_num_bytes(shared.get())));
    BN_bn2bin(shared.get(), out.data());
    return out;
}

Bytes CChipGroup::Secret(const Bytes& element) const
{
    // Skips the 04 byte and takes the first coordinate: bytes 1 to 32 of a 65-byte point. The
    // element must be a full encoding, so an empty result of Agree has to be caught before this.
    if (Ec())
        return Bytes(element.begin() + 1, element.begin() + 1 + static_cast<long>(ElementBytes()));
    // The minimum keeps the unsigned subtraction from wrapping round when the element is longer
    // than p; such an element is returned uncut.
    Bytes out(ElementBytes() - std::min(ElementBytes(), element.size()), 0);
    out.insert(out.end(), element.begin(), element.end());
    return out;
}

Bytes CChipGroup::Compress(const Bytes& element) const
{
    return Ec() ? Secret(element) : Sha1Digest(element);
}

bool CChipGroup::MapGeneric(const BIGNUM* s, const Bytes& h)
{
    if (Ec()) {
        EC_POINT* hPoint = Point(h);
        if (hPoint == nullptr)
            return false;
        EC_POINT* mapped = EC_POINT_new(m_group);
        EC_POINT_mul(m_group, mapped, nullptr, m_g, s, m_ctx);
        EC_POINT_add(m_group, mapped, mapped, hPoint, m_ctx);
        EC_POINT_free(hPoint);
        // The old generator can go only now, after s G was computed from it. If the sum is
        // infinity the result is false, but the generator has already been replaced, so the group
        // is of no further use.
        EC_POINT_free(m_g);
        m_g = mapped;
        return EC_POINT_is_at_infinity(m_group, m_g) == 0;
    }
    SimBn hValue = Value(h);
    if (!hValue)
        return false;
    // The same mapping written multiplicatively: g^s * H mod p. With p = 23, g = 2, s = 3 and H =
    // 4 it gives 8 * 4 = 32, so the new generator is 9.
    SimBn mapped(BN_new());
    BN_mod_exp(mapped.get(), m_dhG.get(), s, m_p.get(), m_ctx);
    BN_mod_mul(mapped.get(), mapped.get(), hValue.get(), m_p.get(), m_ctx);
    m_dhG = std::move(mapped);
    return !BN_is_one(m_dhG.get());
}

bool CChipGroup::MapIntegrated(const BIGNUM* x)
{
    if (Ec()) {
        EC_POINT* mapped = PointEncoding(m_group, x, m_ctx);
        if (mapped == nullptr)
            return false;
        EC_POINT_free(m_g);
        m_g = mapped;
        return true;
    }
    if (!m_q)
        return false;
    SimBn a(BN_new()), pMinusOne(BN_dup(m_p.get())), mapped(BN_new());
    BN_sub_word(pMinusOne.get(), 1);
    // Raising x to a = (p - 1) / q moves it into the subgroup of order q. For p = 23 and q = 11, a
    // is 2 and x = 5 becomes 25 mod 23 = 2; x = 22 becomes 1, which is no generator and gives
    // false.
    BN_div(a.get(), nullptr, pMinusOne.get(), m_q.get(), m_ctx);
    BN_mod_exp(mapped.get(), x, a.get(), m_p.get(), m_ctx);
    m_dhG = std::move(mapped);
    return !BN_is_one(m_dhG.get());
}
