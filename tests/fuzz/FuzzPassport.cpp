/*
 * Plays a passport chip in software for the fuzz reader, and supplies the files, keys and fixed
 * random numbers it needs. Plain commands go to the access steps in list order; a step that
 * completes opens a session, after which protected commands are unwrapped, answered by a step or
 * by the payload source, and wrapped again. The payload source either replays fuzz records or
 * serves real files while recording such records, so both must agree on when answers are filled
 * with zeros. Nonces and private keys are constant, which makes the cryptography repeat from run
 * to run.
 */
#include "tests/fuzz/FuzzPassport.h"

#include "tests/support/IcaoWorkedExamples.h"

#include "sim/ChipAuthKey.h"
#include "sim/ChipCrypto.h"
#include "sim/ChipGroup.h"
#include "sim/EacChip.h"
#include "sim/PaceChip.h"

#include "platform/Random.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

namespace {

// The ICAO worked example's nonces: RND.IFD and K.IFD for the terminal,
// RND.ICC and K.ICC for the chip.
constexpr std::uint8_t kTerminalRandom[] = {0x78, 0x17, 0x23, 0x86, 0x0C, 0x06, 0xC2, 0x26, 0x0B, 0x79, 0x52, 0x40,
                                            0xCB, 0x70, 0x49, 0xB0, 0x1C, 0x19, 0xB3, 0x3E, 0x32, 0x80, 0x4F, 0x0B};
const Bytes kRndIcc = {0x46, 0x08, 0xF9, 0x19, 0x88, 0x70, 0x22, 0x12};
const Bytes kKIcc = {0x0B, 0x4F, 0x80, 0x32, 0x3E, 0xB3, 0x19, 0x1C, 0xB0, 0x49, 0x70, 0xCB, 0x40, 0x52, 0x79, 0x0B};
const Bytes kLdsApplication = {0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};

class CFixedTerminalRandom final : public CRandomSource {
public:
    // Every draw starts at the same place: RND.IFD, then K.IFD. PACE's
    // private keys (as long as the curve's order) repeat the first 16 bytes,
    // which lie below every standardised curve's order.
    void Fill(std::uint8_t* out, std::size_t count) override
    {
        // A 16-byte draw skips the first 8 bytes and gets the table's last 16; any other length
        // starts at 0 and repeats after 16 bytes. The highest index is 8 + 15 = 23, the table's
        // last.
        for (std::size_t i = 0; i < count; ++i)
            out[i] = kTerminalRandom[(count == 16 ? 8 : 0) + i % 16];
    }
};

// Unchecked: callers must make sure that at + length stays within data.
Bytes Slice(const Bytes& data, std::size_t at, std::size_t length)
{
    return Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length));
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes HexBytes(const char* text)
{
    Bytes out;
    ParseHex(text, &out);
    return out;
}

void DocumentKeys(const std::string& mrzKey, Bytes* kEnc, Bytes* kMac)
{
    // BAC's key seed is the first 16 of the 20 hash bytes; counter 1 derives the encryption key
    // from it and counter 2 the MAC key.
    const Bytes seed = Slice(Sha1Of(Bytes(mrzKey.begin(), mrzKey.end())), 0, 16);
    *kEnc = DeriveKey(seed, 1);
    *kMac = DeriveKey(seed, 2);
}

bool IsProtected(const Bytes& command)
{
    // Bits 3 and 4 of CLA must both be set and the top bit clear: 0x0C counts as protected, 0x00
    // and 0x8C do not.
    return command.size() >= 4 && (command[0] & 0x80) == 0 && (command[0] & 0x0C) == 0x0C;
}

// The Le of a plain command without data (CLA INS P1 P2 Le): 1..256, or 0.
std::size_t ShortLe(const Bytes& plain)
{
    if (plain.size() != 5)
        return 0;
    return plain[4] == 0 ? 256 : plain[4];
}

// The data of a plain command with Lc (CLA INS P1 P2 Lc data [Le]), and its
// Le (1..256; 256 without one).
Bytes CommandData(const Bytes& plain)
{
    if (plain.size() < 5 || plain.size() < 5u + plain[4])
        return {};
    return Slice(plain, 5, plain[4]);
}

std::size_t LongLe(const Bytes& plain)
{
    if (plain.size() < 5 || plain.size() <= 5u + plain[4] || plain.back() == 0)
        return 256;
    return plain.back();
}

// READ BINARY with the odd INS: the offset in DO'54' of its data, and how
// many bytes fit in DO'53' within its Le.
std::size_t OddReadOffset(const Bytes& plain)
{
    // The offset starts after the tag and one length byte: 54 02 82 00 gives 0x8200. Data without
    // the 54 tag, or shorter than 3 bytes, reads as offset 0.
    const Bytes data = CommandData(plain);
    std::size_t offset = 0;
    if (data.size() >= 3 && data[0] == 0x54)
        for (std::size_t i = 2; i < data.size(); ++i)
            offset = offset << 8 | data[i];
    return offset;
}

std::size_t OddReadRoom(const Bytes& plain)
{
    const std::size_t le = LongLe(plain);
    // The header of DO'53' takes 2 bytes for up to 127 data bytes and 3 beyond. An Le of 129
    // leaves 127 and one of 256 leaves 253; for 130 the 3-byte header is assumed, so 127 fit
    // again.
    return le < 3 ? 0 : le - 2 < 0x80 ? le - 2 : le - 3;
}

// The answer of a filled READ BINARY: zeros as many as it asks for.
Bytes FillPayload(const Bytes& plain)
{
    Bytes payload;
    if (plain.size() >= 2 && plain[1] == 0xB1) {
        payload = {0x53};
        AppendBerLength(&payload, OddReadRoom(plain));
        payload.resize(payload.size() + OddReadRoom(plain), 0x00);
    } else {
        payload.assign(ShortLe(plain), 0x00);
    }
    AppendStatus(&payload, 0x9000);
    return payload;
}

// The chip's static key of chip authentication mapping on a curve: a fixed
// private key (the worked example's chip nonce as a scalar), made once.
std::shared_ptr<const CChipAuthKey> CamKey(int curve)
{
    static std::map<int, std::shared_ptr<const CChipAuthKey>> keys;
    // The map slot is filled only on success, so a failure returns an empty pointer and the next
    // call for that curve tries again.
    std::shared_ptr<const CChipAuthKey>& key = keys[curve];
    if (key)
        return key;
    const Bytes secret = HexBytes(kPaceExampleChipNonce);
    EC_GROUP* group = EC_GROUP_new_by_curve_name(ChipCurveNid(curve));
    BIGNUM* k = BN_bin2bn(secret.data(), static_cast<int>(secret.size()), nullptr);
    EC_POINT* point = group != nullptr ? EC_POINT_new(group) : nullptr;
    // Room for the largest uncompressed point: a marker byte and two 66-byte coordinates, the size
    // a 521-bit curve needs.
    Bytes pub(1 + 2 * 66);
    if (point == nullptr || EC_POINT_mul(group, point, k, nullptr, nullptr, nullptr) != 1)
        pub.clear();
    else
        pub.resize(EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, pub.data(), pub.size(), nullptr));
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(ChipCurveNid(curve)), 0);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PRIV_KEY, k);
    OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* pkey = nullptr;
    if (ctx == nullptr || pub.empty() || EVP_PKEY_fromdata_init(ctx) != 1 ||
        EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params) != 1)
        pkey = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    EC_POINT_free(point);
    BN_clear_free(k);
    EC_GROUP_free(group);
    if (pkey != nullptr)
        key = CChipAuthKey::Adopt(pkey);
    return key;
}

// The chip's half of BAC: GET CHALLENGE and MUTUAL AUTHENTICATE by the book.
class CBacStep final : public CChipAccessStep {
public:
    explicit CBacStep(const std::string& mrzKey) { DocumentKeys(mrzKey, &m_kEnc, &m_kMac); }

    bool Answer(const Bytes& command, Bytes* response, std::optional<SmKeys>* session) override
    {
        const std::uint8_t ins = command.size() >= 2 ? command[1] : 0;
        if (ins == 0x84) {
            *response = Concat({kRndIcc, StatusOnly(0x9000)});
            return true;
        }
        if (ins != 0x82 || command.size() < 37)
            return false;
        // Decrypted, the terminal's data is RND.IFD (8 bytes), RND.ICC (8) and K.IFD (16), hence
        // offsets 0 and 16.
        const Bytes s = TdesCbcDecrypt(m_kEnc, Slice(command, 5, 32));
        const Bytes rndIfd = Slice(s, 0, 8);
        const Bytes kIfd = Slice(s, 16, 16);
        // The answer puts the chip's nonce first, the reverse of the terminal's order, and returns
        // RND.IFD so the terminal can recognise its own challenge.
        const Bytes eIcc = TdesCbcEncrypt(m_kEnc, Concat({kRndIcc, rndIfd, kKIcc}));
        // Both key halves are XORed into the session seed. The send sequence counter is the last 4
        // bytes of each nonce, the chip's first: 88 70 22 12, then 0C 06 C2 26 for the fixed
        // terminal nonce.
        Bytes seed(16);
        for (int i = 0; i < 16; ++i)
            seed[i] = kIfd[i] ^ kKIcc[i];
        *session = SmKeys{DeriveKey(seed, 1), DeriveKey(seed, 2),
                          Concat({Slice(kRndIcc, 4, 4), Slice(rndIfd, 4, 4)})};
        *response = Concat({eIcc, RetailMac(m_kMac, PadIso(eIcc)), StatusOnly(0x9000)});
        return true;
    }

private:
    Bytes m_kEnc, m_kMac;
};

// The chip's half of PACE: the virtual reader's own chip.
class CPaceStep final : public CChipAccessStep {
public:
    CPaceStep(PaceConfig config, const std::string& mrzKey) : m_chip(std::move(config), mrzKey) {}

    bool Answer(const Bytes& command, Bytes* response, std::optional<SmKeys>* session) override
    {
        const std::uint8_t ins = command.size() >= 2 ? command[1] : 0;
        // Only MSE and GENERAL AUTHENTICATE are taken for PACE; declining the rest lets a BAC step
        // later in the list, or the plain file system, answer them.
        if (ins != 0x22 && ins != 0x86)
            return false;
        *response = m_chip.Process(command, session);
        return true;
    }

    // EF.CardAccess has to be readable before any session exists, since the terminal learns the
    // PACE parameters from it.
    void AddPlainFiles(std::map<std::uint16_t, Bytes>* files) const override { (*files)[0x011C] = m_chip.CardAccess(); }

private:
    CPaceChip m_chip;
};

// The chip's half of chip authentication: the virtual reader's own EAC chip.
class CChipAuthStep final : public CChipAccessStep {
public:
    explicit CChipAuthStep(EacConfig config) : m_chip(std::move(config)) {}

    bool Answer(const Bytes&, Bytes*, std::optional<SmKeys>*) override { return false; }

    bool AnswerProtected(const Bytes& plain, Bytes* response, std::optional<SmKeys>* switchTo) override
    {
        if (!m_chip.Handles(plain))
            return false;
        *response = m_chip.Process(plain, switchTo);
        return true;
    }

private:
    CEacChip m_chip;
};

Bytes Tlv(std::uint8_t tag, std::initializer_list<Bytes> parts)
{
    const Bytes value = Concat(parts);
    Bytes out = {tag};
    AppendBerLength(&out, value.size());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Keeps the session keys and the selected plain file between commands. A session lasts from the
// moment a step opens it until a plain command arrives; the payload source is borrowed and must
// outlive the chip.
class CScriptedChip {
public:
    CScriptedChip(ChipAccessSteps steps, CPayloadSource* payloads) : m_steps(std::move(steps)), m_payloads(payloads)
    {
        for (const auto& step : m_steps)
            step->AddPlainFiles(&m_plainFiles);
    }

    bool Answer(const Bytes& command, Bytes* response)
    {
        if (m_session && IsProtected(command))
            return Protected(command, response);
        // A plain command ends secure messaging, as on real chips.
        m_session.reset();
        // The first step to accept a command wins. If it fills m_session, its own answer still
        // goes out unprotected and the keys apply from the next command on.
        for (const auto& step : m_steps) {
            if (step->Answer(command, response, &m_session))
                return true;
        }
        *response = Plain(command);
        return true;
    }

private:
    Bytes Plain(const Bytes& command)
    {
        const std::uint8_t ins = command.size() >= 2 ? command[1] : 0;
        if (IsProtected(command))
            return StatusOnly(0x6988);   // no secure messaging in force
        if (ins == 0xA4 && command.size() >= 5 && command.size() >= 5u + command[4]) {
            const Bytes data = Slice(command, 5, command[4]);
            // Cleared first, so a SELECT by name or one that finds nothing leaves no file
            // selected, and a following READ BINARY gets 6D00.
            m_selected = m_plainFiles.end();
            if (command[2] == 0x04)
                return StatusOnly(data == kLdsApplication ? 0x9000 : 0x6A82);
            if (data.size() == 2)
                m_selected = m_plainFiles.find(static_cast<std::uint16_t>(data[0] << 8 | data[1]));
            return StatusOnly(m_selected != m_plainFiles.end() ? 0x9000 : 0x6A82);
        }
        if (ins == 0xB0 && m_selected != m_plainFiles.end()) {
            const Bytes& file = m_selected->second;
            const std::size_t offset = static_cast<std::size_t>(command[2] & 0x7F) << 8 | command[3];
            const std::size_t wanted = ShortLe(command);
            if (offset >= file.size() || wanted == 0)
                return StatusOnly(offset >= file.size() ? 0x6B00 : 0x6700);
            const std::size_t count = std::min(wanted, file.size() - offset);
            Bytes response = Slice(file, offset, count);
            // A read that reaches the end early returns what there is: in a 100-byte file, offset
            // 90 with an Le of 32 gives 10 bytes and 6282.
            AppendStatus(&response, count < wanted ? 0x6282 : 0x9000);
            return response;
        }
        return StatusOnly(0x6D00);
    }

    bool Protected(const Bytes& command, Bytes* response)
    {
        Bytes plain;
        UnwrapCommand(&*m_session, command, &plain);
        Bytes payload;
        bool raw = false;
        std::optional<SmKeys> switchTo;
        for (const auto& step : m_steps) {
            if (step->AnswerProtected(plain, &payload, &switchTo)) {
                *response = Wrap(plain, payload);
                // Swapped only after wrapping: the answer to the command that agrees new keys
                // still travels under the old ones, and the next command is the first to use the
                // new.
                if (switchTo)
                    m_session = std::move(switchTo);
                return true;
            }
        }
        if (!m_payloads->Next(plain, &payload, &raw))
            return false;
        if (raw) {
            // The terminal counts the response all the same.
            IncrementSsc(&m_session->ssc);
            *response = payload;
            return true;
        }
        *response = Wrap(plain, payload);
        return true;
    }

    // Data and status word wrapped under the session's keys.
    Bytes Wrap(const Bytes& plain, Bytes payload)
    {
        // The last two payload bytes are the status word, so 41 90 00 is one data byte and 9000.
        // With fewer than two bytes the payload is all data and the status stays 9000.
        std::uint16_t sw = 0x9000;
        if (payload.size() >= 2) {
            sw = static_cast<std::uint16_t>(payload[payload.size() - 2] << 8 | payload.back());
            payload.resize(payload.size() - 2);
        }
        // The answer to an odd INS (READ BINARY B1) travels in DO'85'.
        const bool odd = plain.size() >= 2 && (plain[1] & 0x01) != 0;
        return WrapResponse(&*m_session, payload, sw, 0x9000, false, odd ? 0x85 : 0x87);
    }

    ChipAccessSteps m_steps;
    CPayloadSource* m_payloads;
    std::map<std::uint16_t, Bytes> m_plainFiles;
    // Must stay declared after m_plainFiles, whose end() it takes. Later insertions into the map
    // leave it valid.
    std::map<std::uint16_t, Bytes>::const_iterator m_selected = m_plainFiles.end();
    std::optional<SmKeys> m_session;
};

} // namespace

bool CRecordPayloads::Next(const Bytes& plain, Bytes* payload, bool* raw)
{
    const std::uint8_t ins = plain.size() >= 2 ? plain[1] : 0;
    const bool read = ins == 0xB0 || ins == 0xB1;
    // Once filling, further reads with the same INS are answered with zeros and take no record.
    // Any other command, or a switch between B0 and B1, ends that and takes the next record.
    if (!(read && m_filling == ins)) {
        m_filling = 0;
        if (!m_records->Next(payload, raw))
            return false;
        // An empty raw record in answer to a read is the marker that starts filling; after another
        // command it stays an empty raw answer.
        if (read && *raw && payload->empty())
            m_filling = ins;
    }
    if (m_filling != 0) {
        *raw = false;
        *payload = FillPayload(plain);
    }
    return true;
}

bool CFilePayloads::Filled(const Bytes& plain) const
{
    // Zeros replace only the bulk of files over 0x8000 bytes. Reads at offset 0, and odd reads
    // below 0x8200, still return real bytes, so the length header and the change to the odd INS
    // are recorded as they are.
    if (!m_fill || m_selected == nullptr || m_selected->size() <= 0x8000 || plain.size() < 5)
        return false;
    if (plain[1] == 0xB0)
        return plain[2] != 0 || plain[3] != 0;
    return plain[1] == 0xB1 && OddReadOffset(plain) >= 0x8200;
}

bool CFilePayloads::Next(const Bytes& plain, Bytes* payload, bool* raw)
{
    *raw = false;
    payload->clear();
    const std::uint8_t ins = plain.size() >= 2 ? plain[1] : 0;
    const std::uint8_t filling = m_filling;
    m_filling = 0;
    if (Filled(plain)) {
        // The replay fills with zeros: so does the recording.
        *payload = FillPayload(plain);
        // One marker stands for a whole run of filled reads with the same INS, matching how
        // CRecordPayloads consumes it.
        if (filling != ins)
            AppendRecord(m_seed, {}, true);
        m_filling = ins;
        return true;
    }
    const std::size_t lc = plain.size() >= 5 ? plain[4] : 0;
    if (ins == 0xA4 && plain.size() >= 5 + lc && plain[2] == 0x04) {
        m_selected = nullptr;
        AppendStatus(payload, Slice(plain, 5, lc) == kLdsApplication ? 0x9000 : 0x6A82);
    } else if (ins == 0xA4 && plain.size() >= 7) {
        const auto it = m_files.find(static_cast<std::uint16_t>(plain[5] << 8 | plain[6]));
        m_selected = it == m_files.end() ? nullptr : &it->second;
        AppendStatus(payload, m_selected ? 0x9000 : 0x6A82);
    } else if (ins == 0xB0 && plain.size() >= 5 && m_selected != nullptr) {
        const std::size_t offset = static_cast<std::size_t>(plain[2] & 0x7F) << 8 | plain[3];
        // Clamped so that a read past the end gives no data and 9000 instead of a slice out of
        // range. In a 300-byte file, offset 256 with Le 256 gives 44 bytes.
        const std::size_t from = std::min(offset, m_selected->size());
        const std::size_t count = std::min(ShortLe(plain), m_selected->size() - from);
        *payload = Slice(*m_selected, from, count);
        AppendStatus(payload, 0x9000);
    } else if (ins == 0xB1 && m_selected != nullptr) {
        // The bytes at the offset of DO'54' in DO'53', whose header counts against Le.
        const std::size_t from = std::min(OddReadOffset(plain), m_selected->size());
        const std::size_t count = std::min(OddReadRoom(plain), m_selected->size() - from);
        *payload = {0x53};
        AppendBerLength(payload, count);
        payload->insert(payload->end(), m_selected->begin() + static_cast<long>(from),
                        m_selected->begin() + static_cast<long>(from + count));
        AppendStatus(payload, 0x9000);
    } else if (ins == 0x84) {
        // Terminal authentication: a challenge, and every other step accepted.
        *payload = Bytes(kRndIcc);
        AppendStatus(payload, 0x9000);
    } else if (ins == 0x22 || ins == 0x2A || ins == 0x82) {
        AppendStatus(payload, 0x9000);
    } else {
        AppendStatus(payload, 0x6D00);
    }
    AppendRecord(m_seed, *payload);
    return true;
}

Bytes LargeFile(std::uint8_t tag, std::size_t valueLength)
{
    Bytes file(valueLength > 0xFFFF ? 5 : 4);
    file[0] = tag;
    file[1] = valueLength > 0xFFFF ? 0x83 : 0x82;
    // Writes the length big-endian from the last header byte back to index 2: 0x12345 becomes 83
    // 01 23 45, and 5 becomes 82 00 05, since shorter forms are not used.
    for (std::size_t i = file.size(), shift = 0; i-- > 2; shift += 8)
        file[i] = static_cast<std::uint8_t>(valueLength >> shift);
    for (std::size_t i = 0; i < valueLength; ++i)
        file.push_back(static_cast<std::uint8_t>(i));
    return file;
}

Bytes EfComListing(const Bytes& tags)
{
    // LDS version 0107, Unicode version 040000, then the tag list.
    Bytes com = {0x60, 0x00, 0x5F, 0x01, 0x04, '0', '1', '0', '7', 0x5F, 0x36, 0x06, '0', '4', '0', '0', '0', '0', 0x5C};
    com.push_back(static_cast<std::uint8_t>(tags.size()));
    for (std::uint8_t tag : tags)
        com.push_back(tag);
    // Everything after the first two bytes counts: 18 fixed bytes and the tags, so 4 tags give 22.
    // The one-byte length form holds up to 127, which allows at most 109 tags.
    com[1] = static_cast<std::uint8_t>(com.size() - 2);
    return com;
}

std::unique_ptr<CChipAccessStep> BacChipStep(const std::string& mrzKey)
{
    return std::make_unique<CBacStep>(mrzKey);
}

std::unique_ptr<CChipAccessStep> PaceChipStep(PaceConfig config, const std::string& mrzKey)
{
    config.mode = PaceMode::Both;
    if (config.mapping == PaceMappingKind::ChipAuthentication)
        config.camKey = CamKey(config.curve);
    config.nonce = HexBytes(kPaceExampleChipNonce);
    // The integrated mapping with a 192- or 256-bit key takes a 32-byte nonce.
    if (config.mapping == PaceMappingKind::Integrated && config.cipher != PaceCipherKind::Tdes &&
        config.cipher != PaceCipherKind::Aes128)
        config.nonce.insert(config.nonce.end(), config.nonce.begin(), config.nonce.end());
    config.mapKey = HexBytes(kPaceExampleChipMapKey);
    config.ephemeralKey = HexBytes(kPaceExampleChipEphemeralKey);
    return std::make_unique<CPaceStep>(std::move(config), mrzKey);
}

std::unique_ptr<CChipAccessStep> ChipAuthStep()
{
    EacConfig config;
    // Has to be the key and cipher FuzzDg14 announces; otherwise the two sides derive different
    // keys and the answers after chip authentication no longer verify.
    config.caKey = CamKey(13);
    config.caCipher = PaceCipherKind::Aes128;
    return std::make_unique<CChipAuthStep>(std::move(config));
}

Bytes FuzzDg14()
{
    // ChipAuthenticationPublicKeyInfo (id-PK-ECDH, the key's
    // SubjectPublicKeyInfo) and ChipAuthenticationInfo (id-CA-ECDH-AES-CBC-
    // CMAC-128, version 1).
    const std::shared_ptr<const CChipAuthKey> key = CamKey(13);
    unsigned char* der = nullptr;
    // i2d_PUBKEY allocates the buffer because der starts as null, hence the OPENSSL_free below.
    // Without a key the SubjectPublicKeyInfo is left out.
    const int length = key ? i2d_PUBKEY(key->Key(), &der) : 0;
    const Bytes spki = length > 0 ? Bytes(der, der + length) : Bytes();
    OPENSSL_free(der);
    const Bytes pk = Tlv(0x30, {Tlv(0x06, {Bytes{0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x01, 0x02}}), spki});
    const Bytes ca = Tlv(0x30, {Tlv(0x06, {Bytes{0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x03, 0x02, 0x02}}),
                                Tlv(0x02, {Bytes{0x01}})});
    return Tlv(0x6E, {Tlv(0x31, {pk, ca})});
}

std::map<std::uint16_t, Bytes> FuzzEacFiles()
{
    // 42 L CHR, zero padded to 36 bytes.
    const std::string car = "DECVCAAT00001";
    Bytes cvca(36, 0x00);
    cvca[0] = 0x42;
    cvca[1] = static_cast<std::uint8_t>(car.size());
    std::copy(car.begin(), car.end(), cvca.begin() + 2);
    // Identifier 011C names EF.CVCA here, read inside a session; the plain file with the same
    // identifier that the PACE step adds is EF.CardAccess, and the two are kept in different maps.
    return {{0x011E, EfComListing({0x61, 0x6E, 0x63, 0x76})},
            {0x0101, {0x61, 0x03, 0x5F, 0x1F, 0x00}},
            {0x010E, FuzzDg14()},
            {0x011C, cvca},
            {0x0103, {0x63, 0x04, 0x02, 0x01, 0x01, 0x00}},
            {0x0104, {0x76, 0x04, 0x02, 0x01, 0x01, 0x00}}};
}

void UseFixedTerminalRandom()
{
    static CFixedTerminalRandom random;
    SetRandomSource(&random);
}

void ServeChip(const Bytes& atr, ChipAccessSteps steps, CPayloadSource* payloads)
{
    UseFixedTerminalRandom();
    FuzzCard& card = TheFuzzCard();
    card = FuzzCard{};
    card.atr = atr;
    // Held by shared_ptr because std::function needs a copyable callable and the chip owns its
    // steps through unique_ptr. payloads stays a bare pointer, which the caller must keep alive
    // while the card may be used.
    auto chip = std::make_shared<CScriptedChip>(std::move(steps), payloads);
    card.answer = [chip](const Bytes& command, Bytes* response) { return chip->Answer(command, response); };
}

void ServePassport(const Bytes& atr, CPayloadSource* payloads)
{
    ChipAccessSteps steps;
    steps.push_back(BacChipStep());
    ServeChip(atr, std::move(steps), payloads);
}

Bytes MutualAuthResponse(const Bytes& plainR, std::uint16_t sw)
{
    Bytes kEnc, kMac;
    DocumentKeys(kFuzzMrzKey, &kEnc, &kMac);
    Bytes r = plainR;
    // Zero-pads to whole cipher blocks, so 33 bytes become 40.
    r.resize((r.size() + 7) / 8 * 8, 0);
    if (r.empty())
        return StatusOnly(sw);
    // The MAC is computed properly over whatever the plain text holds, so a terminal using the
    // fuzz MRZ key gets past the MAC check and goes on to examine the decrypted contents.
    const Bytes eIcc = TdesCbcEncrypt(kEnc, r);
    return Concat({eIcc, RetailMac(kMac, PadIso(eIcc)), StatusOnly(sw)});
}
