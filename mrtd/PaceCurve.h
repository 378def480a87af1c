// The elliptic-curve arithmetic of PACE with generic mapping, on OpenSSL:
// standardised domain parameters by ID, scalars, point encoding and the
// multiplications and addition the mapping and key agreement need.
#pragma once

#include <openssl/ec.h>

#include <memory>
#include <vector>

using PaceBytes = std::vector<unsigned char>;

// OpenSSL curve NID of standardised domain parameters 8 to 18, 0 otherwise.
int PaceCurveNid(int parameterId);

struct EcPointFree {
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using EcPoint = std::unique_ptr<EC_POINT, EcPointFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

class CPaceCurve {
public:
    // The curve as explicit prime-field parameters, so that nothing relies
    // on a named curve's fixed generator once the mapping replaces it.
    explicit CPaceCurve(int parameterId);
    // Any prime curve, such as the one of a chip's public key in DG14.
    explicit CPaceCurve(const EC_GROUP* source);
    ~CPaceCurve();
    CPaceCurve(const CPaceCurve&) = delete;
    CPaceCurve& operator=(const CPaceCurve&) = delete;

    bool Ok() const { return m_group != nullptr; }
    const EC_POINT* Generator() const;
    unsigned FieldBytes() const { return m_fieldBytes; }

    // A private key in [1, order - 1] from the protocol's random source.
    Bn RandomScalar();
    Bn Scalar(const PaceBytes& bigEndian);
    // k * point; null on failure or when the result is the point at infinity.
    EcPoint Multiply(const EC_POINT* point, const BIGNUM* k);
    EcPoint Add(const EC_POINT* a, const EC_POINT* b);
    // Uncompressed point 04 || x || y; null when not a point of the curve.
    EcPoint Decode(const PaceBytes& encoded);
    PaceBytes Encode(const EC_POINT* point);
    // The x coordinate, FieldBytes() long.
    PaceBytes X(const EC_POINT* point);
    bool Equal(const EC_POINT* a, const EC_POINT* b);
    // The curve y^2 = x^3 + ax + b over GF(p), and the order of its generator.
    bool Coefficients(BIGNUM* p, BIGNUM* a, BIGNUM* b) const;
    const BIGNUM* Order() const;
    // The affine point (x, y); null when it is not on the curve.
    EcPoint Point(const BIGNUM* x, const BIGNUM* y);
    BN_CTX* Context() const { return m_ctx; }

private:
    void Init(const EC_GROUP* source);

    EC_GROUP* m_group = nullptr;
    BN_CTX* m_ctx = nullptr;
    unsigned m_fieldBytes = 0;
};
