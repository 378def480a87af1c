#include "sim/PaceChip.h"

#include "sim/AesCrypto.h"
#include "sim/ChipCrypto.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

namespace {

int CurveNid(int id)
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

void Append(Bytes* out, std::initializer_list<std::uint8_t> tag, const Bytes& value)
{
    out->insert(out->end(), tag);
    AppendBerLength(out, value.size());
    out->insert(out->end(), value.begin(), value.end());
}

// The first data object with this tag in data, or nothing.
std::optional<Bytes> Find(const Bytes& data, std::uint8_t tag)
{
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        const std::uint8_t t = data[at++];
        std::size_t length = data[at++];
        if (length == 0x81 || length == 0x82) {
            const std::size_t bytes = length - 0x80;
            if (at + bytes > data.size())
                return std::nullopt;
            length = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                length = length << 8 | data[at++];
        }
        if (length > data.size() - at)
            return std::nullopt;
        if (t == tag)
            return Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length));
        at += length;
    }
    return std::nullopt;
}

std::size_t KeyLength(PaceCipherKind cipher)
{
    return cipher == PaceCipherKind::Aes192 ? 24 : cipher == PaceCipherKind::Aes256 ? 32 : 16;
}

Bytes Kdf(PaceCipherKind cipher, Bytes secret, std::uint8_t counter)
{
    secret.insert(secret.end(), {0, 0, 0, counter});
    const bool sha1 = cipher == PaceCipherKind::Tdes || cipher == PaceCipherKind::Aes128;
    Bytes key = sha1 ? Sha1Of(secret) : Sha256Of(secret);
    key.resize(KeyLength(cipher));
    if (cipher == PaceCipherKind::Tdes) {
        for (auto& b : key)
            if (__builtin_popcount(b) % 2 == 0)
                b ^= 0x01;
    }
    return key;
}

// An elliptic curve with explicit parameters and its own generator.
struct Curve {
    EC_GROUP* group = nullptr;
    BN_CTX* ctx = BN_CTX_new();
    std::size_t fieldBytes = 0;

    explicit Curve(int id)
    {
        EC_GROUP* named = EC_GROUP_new_by_curve_name(CurveNid(id));
        if (named == nullptr)
            return;
        BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new();
        EC_GROUP_get_curve(named, p, a, b, ctx);
        group = EC_GROUP_new_curve_GFp(p, a, b, ctx);
        EC_POINT* g = EC_POINT_dup(EC_GROUP_get0_generator(named), named);
        Bytes encoded = Encode(named, g);
        EC_POINT* mine = EC_POINT_new(group);
        EC_POINT_oct2point(group, mine, encoded.data(), encoded.size(), ctx);
        EC_GROUP_set_generator(group, mine, EC_GROUP_get0_order(named), EC_GROUP_get0_cofactor(named));
        fieldBytes = static_cast<std::size_t>(BN_num_bytes(p));
        EC_POINT_free(mine);
        EC_POINT_free(g);
        BN_free(p);
        BN_free(a);
        BN_free(b);
        EC_GROUP_free(named);
    }
    ~Curve()
    {
        EC_GROUP_free(group);
        BN_CTX_free(ctx);
    }
    Bytes Encode(const EC_GROUP* g, const EC_POINT* point) const
    {
        Bytes out(1 + 2 * 66);
        out.resize(EC_POINT_point2oct(g, point, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), ctx));
        return out;
    }
    Bytes Encode(const EC_POINT* point) const { return Encode(group, point); }
    EC_POINT* Decode(const Bytes& encoded) const
    {
        EC_POINT* point = EC_POINT_new(group);
        if (encoded.size() != 1 + 2 * fieldBytes ||
            EC_POINT_oct2point(group, point, encoded.data(), encoded.size(), ctx) != 1) {
            EC_POINT_free(point);
            return nullptr;
        }
        return point;
    }
    EC_POINT* Mul(const EC_POINT* point, const BIGNUM* k) const
    {
        EC_POINT* r = EC_POINT_new(group);
        EC_POINT_mul(group, r, nullptr, point, k, ctx);
        return r;
    }
    BIGNUM* RandomKey(const Bytes& fixed) const
    {
        if (!fixed.empty())
            return BN_bin2bn(fixed.data(), static_cast<int>(fixed.size()), nullptr);
        BIGNUM* k = BN_new();
        BN_rand_range(k, EC_GROUP_get0_order(group));
        if (BN_is_zero(k))
            BN_one(k);
        return k;
    }
};

}  // namespace

struct CPaceChip::Run {
    explicit Run(int curve) : ec(curve) {}
    ~Run()
    {
        BN_clear_free(s);
        EC_POINT_free(mapped);
        BN_clear_free(ephemeral);
        EC_POINT_free(ourPoint);
        EC_POINT_free(theirPoint);
    }
    Curve ec;
    bool can = false;
    int step = 0;                 // GENERAL AUTHENTICATE steps done
    BIGNUM* s = nullptr;          // the nonce
    EC_POINT* mapped = nullptr;   // G'
    BIGNUM* ephemeral = nullptr;
    EC_POINT* ourPoint = nullptr;
    EC_POINT* theirPoint = nullptr;
    Bytes ksEnc, ksMac;
};

CPaceChip::CPaceChip(PaceConfig config, std::string mrzKey)
    : m_config(std::move(config)), m_mrzKey(std::move(mrzKey)),
      m_oid({0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x04, 0x02, static_cast<std::uint8_t>(m_config.cipher)})
{
}

CPaceChip::~CPaceChip() = default;

Bytes CPaceChip::CardAccess() const
{
    Bytes info;
    Append(&info, {0x06}, m_oid);
    Append(&info, {0x02}, {0x02});
    Append(&info, {0x02}, {static_cast<std::uint8_t>(m_config.curve)});
    Bytes sequence;
    Append(&sequence, {0x30}, info);
    Bytes set;
    Append(&set, {0x31}, sequence);
    return set;
}

void CPaceChip::Reset()
{
    m_run.reset();
}

Bytes CPaceChip::Fail(std::uint16_t sw)
{
    m_run.reset();
    return StatusOnly(sw);
}

Bytes CPaceChip::Process(const Bytes& c, std::optional<SmKeys>* session)
{
    if (c.size() < 5 || c.size() < 5u + c[4])
        return Fail(0x6700);
    const Bytes data(c.begin() + 5, c.begin() + 5 + c[4]);
    if (c[1] == 0x22)
        return c[2] == 0xC1 && c[3] == 0xA4 ? SetAt(data) : Fail(0x6A86);
    const auto inner = Find(data, 0x7C);
    if (!inner)
        return Fail(0x6A80);
    return Step(*inner, (c[0] & 0x10) == 0, session);
}

Bytes CPaceChip::SetAt(const Bytes& data)
{
    m_run.reset();
    const auto oid = Find(data, 0x80);
    const auto reference = Find(data, 0x83);
    const auto parameter = Find(data, 0x84);
    if (!oid || *oid != m_oid || !reference || reference->size() != 1)
        return Fail(0x6A80);
    if (parameter && (parameter->size() != 1 || (*parameter)[0] != m_config.curve))
        return Fail(0x6A80);
    const std::uint8_t password = (*reference)[0];
    if (password != 0x01 && !(password == 0x02 && !m_config.can.empty()))
        return Fail(0x6A88);
    m_run = std::make_unique<Run>(m_config.curve);
    m_run->can = password == 0x02;
    return StatusOnly(0x9000);
}

Bytes CPaceChip::Step(const Bytes& inner, bool last, std::optional<SmKeys>* session)
{
    if (!m_run || m_run->ec.group == nullptr || last != (m_run->step == 3))
        return Fail(0x6985);
    Run& r = *m_run;
    Bytes answer;
    switch (r.step) {
    case 0: {   // encrypted nonce
        Bytes password = r.can ? Bytes(m_config.can.begin(), m_config.can.end())
                               : Sha1Of(Bytes(m_mrzKey.begin(), m_mrzKey.end()));
        const Bytes kPi = Kdf(m_config.cipher, password, 3);
        const Bytes s = m_config.nonce.empty() ? RandomBytes(16) : m_config.nonce;
        r.s = BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr);
        const Bytes z = m_config.cipher == PaceCipherKind::Tdes ? TdesCbcEncrypt(kPi, s)
                                                                : AesCbcEncrypt(kPi, Bytes(16, 0), s);
        Append(&answer, {0x80}, z);
        break;
    }
    case 1: {   // generic mapping: G' = s G + k PK
        const auto theirs = Find(inner, 0x81);
        EC_POINT* pk = theirs ? r.ec.Decode(*theirs) : nullptr;
        if (pk == nullptr)
            return Fail(0x6A80);
        BIGNUM* k = r.ec.RandomKey(m_config.mapKey);
        EC_POINT* ours = r.ec.Mul(EC_GROUP_get0_generator(r.ec.group), k);
        EC_POINT* h = r.ec.Mul(pk, k);
        EC_POINT* sg = r.ec.Mul(EC_GROUP_get0_generator(r.ec.group), r.s);
        r.mapped = EC_POINT_new(r.ec.group);
        EC_POINT_add(r.ec.group, r.mapped, sg, h, r.ec.ctx);
        Append(&answer, {0x82}, r.ec.Encode(ours));
        for (EC_POINT* p : {pk, ours, h, sg})
            EC_POINT_free(p);
        BN_clear_free(k);
        break;
    }
    case 2: {   // key agreement on G'
        const auto theirs = Find(inner, 0x83);
        r.theirPoint = theirs ? r.ec.Decode(*theirs) : nullptr;
        if (r.theirPoint == nullptr)
            return Fail(0x6A80);
        r.ephemeral = r.ec.RandomKey(m_config.ephemeralKey);
        r.ourPoint = r.ec.Mul(r.mapped, r.ephemeral);
        EC_POINT* shared = r.ec.Mul(r.theirPoint, r.ephemeral);
        BIGNUM* x = BN_new();
        EC_POINT_get_affine_coordinates(r.ec.group, shared, x, nullptr, r.ec.ctx);
        Bytes secret(r.ec.fieldBytes);
        BN_bn2binpad(x, secret.data(), static_cast<int>(secret.size()));
        r.ksEnc = Kdf(m_config.cipher, secret, 1);
        r.ksMac = Kdf(m_config.cipher, secret, 2);
        BN_free(x);
        EC_POINT_free(shared);
        Append(&answer, {0x84}, r.ec.Encode(r.ourPoint));
        break;
    }
    default: {  // mutual authentication with tokens
        auto token = [&](const EC_POINT* point) {
            Bytes key;
            Append(&key, {0x06}, m_oid);
            Append(&key, {0x86}, r.ec.Encode(point));
            Bytes input;
            Append(&input, {0x7F, 0x49}, key);
            Bytes mac = m_config.cipher == PaceCipherKind::Tdes ? RetailMac(r.ksMac, PadIso(input))
                                                                : AesCmac(r.ksMac, input);
            mac.resize(8);
            return mac;
        };
        const auto theirs = Find(inner, 0x85);
        if (!theirs || *theirs != token(r.ourPoint))
            return Fail(0x6300);
        Append(&answer, {0x86}, token(r.theirPoint));
        const bool aes = m_config.cipher != PaceCipherKind::Tdes;
        *session = SmKeys{r.ksEnc, r.ksMac, Bytes(aes ? 16 : 8, 0), aes};
        break;
    }
    }
    ++r.step;
    if (r.step == 4)
        m_run.reset();
    Bytes response;
    Append(&response, {0x7C}, answer);
    AppendStatus(&response, 0x9000);
    return response;
}
