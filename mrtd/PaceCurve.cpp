// Elliptic-curve operations of PACE on OpenSSL's EC_GROUP and EC_POINT.
#include "mrtd/PaceCurve.h"

#include "platform/Random.h"

#include <openssl/bn.h>
#include <openssl/obj_mac.h>

namespace {

// The standardised domain parameters of PACE (BSI TR-03110-3, table 4).
struct StandardCurve {
    int parameterId;
    int nid;
    const char* name;
};

constexpr StandardCurve kCurves[] = {
    {8, NID_X9_62_prime192v1, "P-192"},       {9, NID_brainpoolP192r1, "brainpoolP192r1"},
    {10, NID_secp224r1, "P-224"},             {11, NID_brainpoolP224r1, "brainpoolP224r1"},
    {12, NID_X9_62_prime256v1, "P-256"},      {13, NID_brainpoolP256r1, "brainpoolP256r1"},
    {14, NID_brainpoolP320r1, "brainpoolP320r1"}, {15, NID_secp384r1, "P-384"},
    {16, NID_brainpoolP384r1, "brainpoolP384r1"}, {17, NID_brainpoolP512r1, "brainpoolP512r1"},
    {18, NID_secp521r1, "P-521"},
};

const StandardCurve* CurveOf(int parameterId)
{
    for (const StandardCurve& curve : kCurves) {
        if (curve.parameterId == parameterId)
            return &curve;
    }
    return nullptr;
}

} // namespace

int PaceCurveNid(int parameterId)
{
    const StandardCurve* curve = CurveOf(parameterId);
    return curve != nullptr ? curve->nid : 0;
}

std::string PaceCurveName(int parameterId)
{
    // The prime fields of RFC 5114 (IDs 0 to 2): the group and subgroup sizes.
    static const char* const kFields[] = {"MODP-1024-160", "MODP-2048-224", "MODP-2048-256"};
    if (parameterId >= 0 && parameterId <= 2)
        return kFields[parameterId];
    const StandardCurve* curve = CurveOf(parameterId);
    return curve != nullptr ? curve->name : "parameters " + std::to_string(parameterId);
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
