// Elliptic-curve operations of PACE on OpenSSL's EC_GROUP and EC_POINT.
#include "mrtd/PaceCurve.h"

#include "platform/Random.h"

#include <openssl/bn.h>
#include <openssl/obj_mac.h>

int PaceCurveNid(int parameterId)
{
    switch (parameterId) {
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

CPaceCurve::CPaceCurve(int parameterId)
{
    const int nid = PaceCurveNid(parameterId);
    EC_GROUP* named = nid != 0 ? EC_GROUP_new_by_curve_name(nid) : nullptr;
    if (named != nullptr)
        Init(named);
    EC_GROUP_free(named);
}

CPaceCurve::CPaceCurve(const EC_GROUP* source)
{
    if (source != nullptr)
        Init(source);
}

void CPaceCurve::Init(const EC_GROUP* source)
{
    m_ctx = BN_CTX_new();
    Bn p(BN_new()), a(BN_new()), b(BN_new()), order(BN_new()), cofactor(BN_new());
    if (m_ctx == nullptr || !p || !a || !b || !order || !cofactor ||
        EC_GROUP_get_curve(source, p.get(), a.get(), b.get(), m_ctx) != 1 ||
        EC_GROUP_get_order(source, order.get(), m_ctx) != 1 ||
        EC_GROUP_get_cofactor(source, cofactor.get(), m_ctx) != 1 ||
        EC_GROUP_get0_generator(source) == nullptr || BN_is_zero(order.get()))
        return;
    EC_GROUP* group = EC_GROUP_new_curve_GFp(p.get(), a.get(), b.get(), m_ctx);
    EcPoint g(group != nullptr ? EC_POINT_new(group) : nullptr);
    PaceBytes encoded(1 + 2 * 66);
    const std::size_t size = EC_POINT_point2oct(source, EC_GROUP_get0_generator(source),
                                                POINT_CONVERSION_UNCOMPRESSED, encoded.data(),
                                                encoded.size(), m_ctx);
    if (g && size > 0 && EC_POINT_oct2point(group, g.get(), encoded.data(), size, m_ctx) == 1 &&
        EC_GROUP_set_generator(group, g.get(), order.get(), cofactor.get()) == 1) {
        m_group = group;
        m_fieldBytes = static_cast<unsigned>((BN_num_bits(p.get()) + 7) / 8);
    } else {
        EC_GROUP_free(group);
    }
}

CPaceCurve::~CPaceCurve()
{
    EC_GROUP_free(m_group);
    BN_CTX_free(m_ctx);
}

const EC_POINT* CPaceCurve::Generator() const
{
    return EC_GROUP_get0_generator(m_group);
}

Bn CPaceCurve::Scalar(const PaceBytes& bigEndian)
{
    return Bn(BN_bin2bn(bigEndian.data(), static_cast<int>(bigEndian.size()), nullptr));
}

Bn CPaceCurve::RandomScalar()
{
    const BIGNUM* order = EC_GROUP_get0_order(m_group);
    PaceBytes bytes(static_cast<std::size_t>(BN_num_bytes(order)));
    // Only as many bits as the order has (P-521's order starts with one
    // bit in its first byte), drawn until the value lies in [1, order - 1]:
    // each draw does with a chance of one half or better.
    const int spare = static_cast<int>(bytes.size() * 8) - BN_num_bits(order);
    for (int attempt = 0; attempt < 64; ++attempt) {
        CurrentRandom().Fill(bytes.data(), bytes.size());
        bytes[0] &= static_cast<unsigned char>(0xFF >> spare);
        Bn k = Scalar(bytes);
        if (k && !BN_is_zero(k.get()) && BN_cmp(k.get(), order) < 0) {
            OPENSSL_cleanse(bytes.data(), bytes.size());
            return k;
        }
    }
    return nullptr;
}

EcPoint CPaceCurve::Multiply(const EC_POINT* point, const BIGNUM* k)
{
    EcPoint result(EC_POINT_new(m_group));
    if (!result || EC_POINT_mul(m_group, result.get(), nullptr, point, k, m_ctx) != 1 ||
        EC_POINT_is_at_infinity(m_group, result.get()) == 1)
        return nullptr;
    return result;
}

EcPoint CPaceCurve::Add(const EC_POINT* a, const EC_POINT* b)
{
    EcPoint result(EC_POINT_new(m_group));
    if (!result || EC_POINT_add(m_group, result.get(), a, b, m_ctx) != 1 ||
        EC_POINT_is_at_infinity(m_group, result.get()) == 1)
        return nullptr;
    return result;
}

EcPoint CPaceCurve::Decode(const PaceBytes& encoded)
{
    EcPoint point(EC_POINT_new(m_group));
    // Only the uncompressed form of the right size; oct2point checks that
    // the point lies on the curve.
    if (!point || encoded.size() != 1 + 2 * m_fieldBytes || encoded[0] != 0x04 ||
        EC_POINT_oct2point(m_group, point.get(), encoded.data(), encoded.size(), m_ctx) != 1 ||
        EC_POINT_is_on_curve(m_group, point.get(), m_ctx) != 1)
        return nullptr;
    return point;
}

PaceBytes CPaceCurve::Encode(const EC_POINT* point)
{
    PaceBytes out(1 + 2 * m_fieldBytes);
    const std::size_t size = EC_POINT_point2oct(m_group, point, POINT_CONVERSION_UNCOMPRESSED,
                                                out.data(), out.size(), m_ctx);
    out.resize(size);
    return out;
}

PaceBytes CPaceCurve::X(const EC_POINT* point)
{
    Bn x(BN_new());
    PaceBytes out(m_fieldBytes);
    if (!x || EC_POINT_get_affine_coordinates(m_group, point, x.get(), nullptr, m_ctx) != 1 ||
        BN_bn2binpad(x.get(), out.data(), static_cast<int>(out.size())) < 0)
        return {};
    return out;
}

bool CPaceCurve::Equal(const EC_POINT* a, const EC_POINT* b)
{
    return EC_POINT_cmp(m_group, a, b, m_ctx) == 0;
}

bool CPaceCurve::Coefficients(BIGNUM* p, BIGNUM* a, BIGNUM* b) const
{
    return EC_GROUP_get_curve(m_group, p, a, b, m_ctx) == 1;
}

const BIGNUM* CPaceCurve::Order() const
{
    return EC_GROUP_get0_order(m_group);
}

EcPoint CPaceCurve::Point(const BIGNUM* x, const BIGNUM* y)
{
    EcPoint point(EC_POINT_new(m_group));
    if (!point || EC_POINT_set_affine_coordinates(m_group, point.get(), x, y, m_ctx) != 1 ||
        EC_POINT_is_on_curve(m_group, point.get(), m_ctx) != 1)
        return nullptr;
    return point;
}
