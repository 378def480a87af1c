// Point arithmetic of the access protocols; every point a peer sends is
// decoded with its curve check before it is used.
#include "mrtd/KaGroupEc.h"

#include "mrtd/IntegratedMapping.h"

#include <openssl/bn.h>

// Runs from both constructors. Any early return or failed decode leaves m_generator null, which
// makes Ok() false.
void CEcKaGroup::Start()
{
    Bn p(BN_new());
    if (!m_curve.Ok() || !p || !m_curve.Coefficients(p.get(), nullptr, nullptr))
        return;
    m_prime = std::move(p);
    // A copy of the curve's generator, which the mappings replace.
    m_generator = m_curve.Decode(m_curve.Encode(m_curve.Generator()));
}

// Uses whichever generator is current, so a key pair made before a mapping and one made after it
// have different base points.
PaceBytes CEcKaGroup::PublicOf(const BIGNUM* k)
{
    EcPoint point = Ok() && k != nullptr ? m_curve.Multiply(m_generator.get(), k) : nullptr;
    return point ? m_curve.Encode(point.get()) : PaceBytes{};
}

// Multiplies the peer's point, not the generator; a point that fails to decode yields an empty
// result.
PaceBytes CEcKaGroup::Agree(const BIGNUM* k, const PaceBytes& peer)
{
    EcPoint point = Ok() && k != nullptr ? m_curve.Decode(peer) : nullptr;
    EcPoint shared = point ? m_curve.Multiply(point.get(), k) : nullptr;
    return shared ? m_curve.Encode(shared.get()) : PaceBytes{};
}

PaceBytes CEcKaGroup::Secret(const PaceBytes& element)
{
    EcPoint point = Ok() ? m_curve.Decode(element) : nullptr;
    return point ? m_curve.X(point.get()) : PaceBytes{};
}

bool CEcKaGroup::Same(const PaceBytes& a, const PaceBytes& b)
{
    // Decodes both sides so that points are compared, not bytes; an undecodable input never equals
    // anything.
    EcPoint first = Ok() ? m_curve.Decode(a) : nullptr;
    EcPoint second = Ok() ? m_curve.Decode(b) : nullptr;
    return first && second && m_curve.Equal(first.get(), second.get());
}

bool CEcKaGroup::MapGeneric(const PaceBytes& s, const PaceBytes& h)
{
    EcPoint hPoint = Ok() ? m_curve.Decode(h) : nullptr;
    Bn scalar = m_curve.Scalar(s);
    // Each step needs the one before it, so a null anywhere falls through to the single test of
    // mapped.
    EcPoint sG = hPoint && scalar ? m_curve.Multiply(m_generator.get(), scalar.get()) : nullptr;
    EcPoint mapped = sG ? m_curve.Add(sG.get(), hPoint.get()) : nullptr;
    if (!mapped)
        return false;
    // Replaced last, so that a failed mapping keeps the previous generator.
    m_generator = std::move(mapped);
    return true;
}

bool CEcKaGroup::MapIntegrated(const BIGNUM* x)
{
    if (!Ok() || x == nullptr)
        return false;
    // Turns the field element x straight into a point, which needs no scalar or peer point.
    EcPoint mapped = EcPointEncoding(m_curve, x);
    if (!mapped)
        return false;
    m_generator = std::move(mapped);
    return true;
}
