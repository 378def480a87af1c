// The elliptic-curve group of the access protocols, on OpenSSL's EC_POINT
// arithmetic over explicit prime-curve parameters.
#pragma once

#include "mrtd/KaGroup.h"

// Delegates curve arithmetic to CPaceCurve and adds the one thing that changes during a protocol
// run, the current generator. Both constructors end in Start(), and Ok() must hold before results
// can be expected.
class CEcKaGroup final : public CKaGroup {
public:
    explicit CEcKaGroup(int parameterId) : m_curve(parameterId) { Start(); }
    explicit CEcKaGroup(const EC_GROUP* group) : m_curve(group) { Start(); }

    bool Ok() const { return m_curve.Ok() && m_generator != nullptr; }

    bool IsEc() const override { return true; }
    unsigned char PublicKeyTag() const override { return 0x86; }
    Bn RandomPrivate() override { return m_curve.RandomScalar(); }
    Bn PrivateFrom(const PaceBytes& bigEndian) override { return m_curve.Scalar(bigEndian); }
    PaceBytes PublicOf(const BIGNUM* k) override;
    PaceBytes Agree(const BIGNUM* k, const PaceBytes& peer) override;
    PaceBytes Secret(const PaceBytes& element) override;
    // On a curve the compressed form and the shared secret are both the x coordinate, so one
    // method serves both.
    PaceBytes Compress(const PaceBytes& element) override { return Secret(element); }
    bool Same(const PaceBytes& a, const PaceBytes& b) override;
    bool MapGeneric(const PaceBytes& s, const PaceBytes& h) override;
    bool MapIntegrated(const BIGNUM* x) override;
    const BIGNUM* Prime() const override { return m_prime.get(); }

private:
    void Start();

    CPaceCurve m_curve;
    // Owned by this object and replaced by the mappings; null marks an unusable group.
    EcPoint m_generator;
    Bn m_prime;
};
