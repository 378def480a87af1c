/*
 * Plays the chip's half of PACE as a small state machine and ends by handing out session keys.
 * Process sends INS 22 to SetAt, which checks the terminal's choice and creates a Run; other
 * commands are opened from their 7C object and passed to Step, whose counter picks Nonce, Map,
 * Agree or Authenticate in that order. The Run carries the nonce, the mapped group and the derived
 * keys between commands. It is dropped on failure and after the fourth step, so a new exchange has
 * to begin at SetAt. The compressed public keys outlive it, for the caller to read.
 */
#include "sim/PaceChip.h"

#include "sim/AesCrypto.h"
#include "sim/ChipAuthKey.h"
#include "sim/ChipCrypto.h"
#include "sim/ChipGroup.h"
#include "sim/ChipMapping.h"

#include <openssl/core_names.h>

namespace {

// out and value must be different buffers, because out has already grown when value is measured
// and copied.
void Append(Bytes* out, std::initializer_list<std::uint8_t> tag, const Bytes& value)
{
    out->insert(out->end(), tag);
    AppendBerLength(out, value.size());
    out->insert(out->end(), value.begin(), value.end());
}

// 3DES falls through to 16 bytes: two 8-byte DES keys.
std::size_t KeyLength(PaceCipherKind cipher)
{
    return cipher == PaceCipherKind::Aes192 ? 24 : cipher == PaceCipherKind::Aes256 ? 32 : 16;
}

// The mapping's number in the OID: 1 DH-GM, 2 ECDH-GM, 3 DH-IM, 4 ECDH-IM, 6 ECDH-CAM.
std::uint8_t MappingNumber(const PaceConfig& config)
{
    const bool dh = config.curve >= 0 && config.curve <= 2;
    switch (config.mapping) {
    case PaceMappingKind::Integrated: return dh ? 3 : 4;
    case PaceMappingKind::ChipAuthentication: return 6;
    default: return dh ? 1 : 2;
    }
}

}  // namespace

// Steps over values without looking inside them: in 7C 02 80 00 a search for 80 finds nothing,
// which is why Process opens 7C first.
std::optional<Bytes> FindObject(const Bytes& data, std::uint8_t tag)
{
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        const std::uint8_t t = data[at++];
        std::size_t length = 0;
        if (!TakeBerLength(data, &at, data.size(), 2, &length))
            return std::nullopt;
        // A zero-length object yields an empty value, not nothing; a first GENERAL AUTHENTICATE of
        // 7C 00 depends on the difference.
        if (t == tag)
            return Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length));
        at += length;
    }
    return std::nullopt;
}

Bytes PaceKdf(PaceCipherKind cipher, Bytes secret, std::uint8_t counter)
{
    secret.insert(secret.end(), {0, 0, 0, counter});
    // The hash must be at least as long as the key, as the resize below should only cut: SHA-1
    // gives 20 bytes for 16, SHA-256 gives 32 for 24 or 32.
    const bool sha1 = cipher == PaceCipherKind::Tdes || cipher == PaceCipherKind::Aes128;
    Bytes key = sha1 ? Sha1Of(secret) : Sha256Of(secret);
    key.resize(KeyLength(cipher));
    if (cipher == PaceCipherKind::Tdes) {
        // Flips the lowest bit of a byte with an even number of ones: 03 becomes 02, while 02
        // stays.
        for (auto& b : key)
            if (__builtin_popcount(b) % 2 == 0)
                b ^= 0x01;
    }
    return key;
}

bool CommandData(const Bytes& c, Bytes* data)
{
    if (c.size() < 5)
        return false;
    std::size_t at = 5, length = c[4];
    // A zero fifth byte followed by two more is an extended length: 00 01 04 means 260 bytes
    // starting at offset 7. Bytes after the data, such as Le, are ignored.
    if (c[4] == 0 && c.size() >= 7) {
        at = 7;
        length = std::size_t(c[5]) << 8 | c[6];
    }
    if (c.size() < at + length)
        return false;
    data->assign(c.begin() + static_cast<long>(at), c.begin() + static_cast<long>(at + length));
    return true;
}

// State of one exchange, filled as it advances: s in step 0, mapKey in step 1, the points and
// session keys in step 2.
struct CPaceChip::Run {
    bool can = false;
    int step = 0;                          // GENERAL AUTHENTICATE steps done
    std::unique_ptr<CChipGroup> group;
    Bytes s;                               // the nonce
    SimBn mapKey;                          // the chip's mapping key (generic mappings)
    Bytes ourPoint, theirPoint;            // ephemeral public keys
    Bytes ksEnc, ksMac;
};

// m_oid is computed from m_config, so m_config must stay declared before it. The default
// configuration ends the OID in 02 02: ECDH generic mapping, AES-128.
CPaceChip::CPaceChip(PaceConfig config, std::string mrzKey)
    : m_config(std::move(config)), m_mrzKey(std::move(mrzKey)),
      m_oid({0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x04, MappingNumber(m_config),
             static_cast<std::uint8_t>(m_config.cipher)})
{
}

CPaceChip::~CPaceChip() = default;

// Built from the inside out, since each header needs the length of its finished content. The
// default configuration gives 31 14 30 12 06 0A and so on.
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
    m_idPicc.clear();
    m_camTerminalKeyComp.clear();
}

// Ends the exchange but, unlike Reset, keeps the public keys of an earlier successful run.
Bytes CPaceChip::Fail(std::uint16_t sw)
{
    m_run.reset();
    return StatusOnly(sw);
}

Bytes CPaceChip::Process(const Bytes& c, std::optional<SmKeys>* session)
{
    Bytes data;
    if (!CommandData(c, &data))
        return Fail(0x6700);
    if (c[1] == 0x22)
        return c[2] == 0xC1 && c[3] == 0xA4 ? SetAt(data) : Fail(0x6A86);
    const auto inner = FindObject(data, 0x7C);
    if (!inner)
        return Fail(0x6A80);
    // Class bit 10 marks command chaining; when it is clear, this is the last command of the
    // chain.
    return Step(*inner, (c[0] & 0x10) == 0, session);
}

Bytes CPaceChip::SetAt(const Bytes& data)
{
    // Even a refused Set AT abandons the exchange in progress.
    m_run.reset();
    const auto oid = FindObject(data, 0x80);
    const auto reference = FindObject(data, 0x83);
    const auto parameter = FindObject(data, 0x84);
    if (!oid || *oid != m_oid || !reference || reference->size() != 1)
        return Fail(0x6A80);
    if (parameter && (parameter->size() != 1 || (*parameter)[0] != m_config.curve))
        return Fail(0x6A80);
    const std::uint8_t password = (*reference)[0];
    // Reference 01 is the MRZ and 02 the CAN, which is accepted only when one is configured.
    if (password != 0x01 && !(password == 0x02 && !m_config.can.empty()))
        return Fail(0x6A88);
    m_run = std::make_unique<Run>();
    m_run->can = password == 0x02;
    m_run->group = CChipGroup::Standard(m_config.curve);
    return StatusOnly(0x9000);
}

// The encrypted nonce: 16 bytes, 32 for the integrated mapping with a
// 192- or 256-bit key (its mapping takes the nonce as the cipher's block).
Bytes CPaceChip::Nonce(Bytes* answer)
{
    Run& r = *m_run;
    // The CAN enters the key derivation as its plain characters, the MRZ key as its 20-byte SHA-1
    // hash.
    Bytes password = r.can ? Bytes(m_config.can.begin(), m_config.can.end())
                           : Sha1Of(Bytes(m_mrzKey.begin(), m_mrzKey.end()));
    const Bytes kPi = PaceKdf(m_config.cipher, password, 3);
    const bool wide = m_config.mapping == PaceMappingKind::Integrated && KeyLength(m_config.cipher) > 16;
    r.s = m_config.nonce.empty() ? RandomBytes(wide ? 32 : 16) : m_config.nonce;
    const Bytes z = m_config.cipher == PaceCipherKind::Tdes ? TdesCbcEncrypt(kPi, r.s)
                                                            : AesCbcEncrypt(kPi, Bytes(16, 0), r.s);
    Append(answer, {0x80}, z);
    return z;
}

bool CPaceChip::Map(const Bytes& inner, Bytes* answer)
{
    Run& r = *m_run;
    // Object 81 holds the terminal's mapping public key, or its nonce t under integrated mapping.
    const auto theirs = FindObject(inner, 0x81);
    if (!theirs)
        return false;
    SimBn s(BN_bin2bn(r.s.data(), static_cast<int>(r.s.size()), nullptr));
    if (m_config.mapping == PaceMappingKind::Integrated) {
        // G' = f_G(R_p(s, t)); nothing is answered.
        SimBn x(PseudoRandomField(m_config.cipher, r.s, *theirs, r.group->Prime()));
        return x && r.group->MapIntegrated(x.get());
    }
    // G' = s G + k PK
    r.mapKey = r.group->Key(m_config.mapKey);
    const Bytes h = r.group->Agree(r.mapKey.get(), *theirs);
    // Computed before MapGeneric replaces the generator, as the mapping key pair belongs to the
    // original one.
    const Bytes ours = r.group->Public(r.mapKey.get());
    if (h.empty() || !r.group->MapGeneric(s.get(), h))
        return false;
    Append(answer, {0x82}, ours);
    return true;
}

bool CPaceChip::Agree(const Bytes& inner, Bytes* answer)
{
    Run& r = *m_run;
    const auto theirs = FindObject(inner, 0x83);
    if (!theirs || !r.group->Valid(*theirs))
        return false;
    r.theirPoint = *theirs;
    // This key pair uses the mapped generator, so both sides agree only if they used the same
    // nonce, hence the same password.
    SimBn ephemeral = r.group->Key(m_config.ephemeralKey);
    r.ourPoint = r.group->Public(ephemeral.get());
    const Bytes shared = r.group->Agree(ephemeral.get(), r.theirPoint);
    if (shared.empty())
        return false;
    const Bytes secret = r.group->Secret(shared);
    r.ksEnc = PaceKdf(m_config.cipher, secret, 1);
    r.ksMac = PaceKdf(m_config.cipher, secret, 2);
    Append(answer, {0x84}, r.ourPoint);
    return true;
}

bool CPaceChip::Authenticate(const Bytes& inner, Bytes* answer, std::optional<SmKeys>* session)
{
    Run& r = *m_run;
    const std::uint8_t keyTag = r.group->Ec() ? 0x86 : 0x84;
    // Each side's token is a MAC over the other side's ephemeral key: the terminal's is checked
    // against ourPoint, and ours covers theirPoint.
    auto token = [&](const Bytes& point) {
        Bytes key;
        Append(&key, {0x06}, m_oid);
        key.push_back(keyTag);
        AppendBerLength(&key, point.size());
        key.insert(key.end(), point.begin(), point.end());
        Bytes input;
        Append(&input, {0x7F, 0x49}, key);
        // The retail MAC needs its input padded beforehand; CMAC pads internally.
        Bytes mac = m_config.cipher == PaceCipherKind::Tdes ? RetailMac(r.ksMac, PadIso(input))
                                                            : AesCmac(r.ksMac, input);
        mac.resize(8);
        return mac;
    };
    const auto theirs = FindObject(inner, 0x85);
    if (!theirs || *theirs != token(r.ourPoint))
        return false;
    Append(answer, {0x86}, token(r.theirPoint));
    if (m_config.mapping == PaceMappingKind::ChipAuthentication) {
        // A_IC = E(KS_enc, CA_IC), CA_IC = SK_IC^-1 * SK_Map,IC mod n, so
        // that CA_IC * PK_IC is the chip's mapping key.
        BIGNUM* secret = nullptr;
        EVP_PKEY_get_bn_param(m_config.camKey->Key(), OSSL_PKEY_PARAM_PRIV_KEY, &secret);
        const BIGNUM* n = r.group->Order();
        BN_CTX* ctx = BN_CTX_new();
        // With small numbers: n = 11, static key 3, mapping key 5. The inverse of 3 is 4, CA_IC is
        // 4 * 5 mod 11 = 9, and 9 * 3 mod 11 gives back 5.
        SimBn inverse(BN_mod_inverse(nullptr, secret, n, ctx));
        SimBn caIc(BN_new());
        BN_mod_mul(caIc.get(), r.mapKey.get(), inverse.get(), n, ctx);
        // Padded to the byte length of n, so leading zeros survive and the size is fixed.
        Bytes plain(static_cast<std::size_t>(BN_num_bytes(n)));
        BN_bn2binpad(caIc.get(), plain.data(), static_cast<int>(plain.size()));
        const Bytes iv = AesCbcEncrypt(r.ksEnc, Bytes(16, 0), Bytes(16, 0xFF));
        Bytes padded = plain;
        // The 80 is added even to full blocks: 32 bytes become 48.
        padded.push_back(0x80);
        while (padded.size() % 16 != 0)
            padded.push_back(0x00);
        Append(answer, {0x8A}, AesCbcEncrypt(r.ksEnc, iv, padded));
        BN_CTX_free(ctx);
        BN_clear_free(secret);
    }
    // The zero bytes are the starting send sequence counter, one cipher block long.
    const bool aes = m_config.cipher != PaceCipherKind::Tdes;
    *session = SmKeys{r.ksEnc, r.ksMac, Bytes(aes ? 16 : 8, 0), aes};
    m_idPicc = r.group->Compress(r.ourPoint);
    // Cleared first so that a run with another mapping leaves no value from an earlier one.
    m_camTerminalKeyComp.clear();
    if (m_config.mapping == PaceMappingKind::ChipAuthentication)
        m_camTerminalKeyComp = r.group->Compress(r.theirPoint);
    return true;
}

Bytes CPaceChip::Step(const Bytes& inner, bool last, std::optional<SmKeys>* session)
{
    // Steps 0 to 2 must arrive chained and step 3 unchained; any other order ends the run with
    // 6985.
    if (!m_run || !m_run->group || last != (m_run->step == 3))
        return Fail(0x6985);
    Bytes answer;
    switch (m_run->step) {
    case 0:
        Nonce(&answer);
        break;
    case 1:
        if (!Map(inner, &answer))
            return Fail(0x6A80);
        break;
    case 2:
        if (!Agree(inner, &answer))
            return Fail(0x6A80);
        break;
    default:
        if (!Authenticate(inner, &answer, session))
            return Fail(0x6300);
        break;
    }
    // The counter moves only after a step succeeds. Dropping the run at 4 loses nothing, as
    // Authenticate has already copied out the keys.
    if (++m_run->step == 4)
        m_run.reset();
    Bytes response;
    Append(&response, {0x7C}, answer);
    AppendStatus(&response, 0x9000);
    return response;
}
