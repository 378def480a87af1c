#include "tests/fuzz/FuzzPassport.h"

#include "sim/ChipCrypto.h"
#include "sim/SecureMessaging.h"

#include "platform/Random.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The ICAO worked example's nonces: RND.IFD and K.IFD for the terminal,
// RND.ICC and K.ICC for the chip.
constexpr std::uint8_t kTerminalRandom[] = {0x78, 0x17, 0x23, 0x86, 0x0C, 0x06, 0xC2, 0x26, 0x0B, 0x79, 0x52, 0x40,
                                            0xCB, 0x70, 0x49, 0xB0, 0x1C, 0x19, 0xB3, 0x3E, 0x32, 0x80, 0x4F, 0x0B};
const Bytes kRndIcc = {0x46, 0x08, 0xF9, 0x19, 0x88, 0x70, 0x22, 0x12};
const Bytes kKIcc = {0x0B, 0x4F, 0x80, 0x32, 0x3E, 0xB3, 0x19, 0x1C, 0xB0, 0x49, 0x70, 0xCB, 0x40, 0x52, 0x79, 0x0B};

class CFixedTerminalRandom final : public CRandomSource {
public:
    // Every draw starts at the same place: RND.IFD, then K.IFD.
    void Fill(std::uint8_t* out, std::size_t count) override
    {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = kTerminalRandom[(count == 16 ? 8 : 0) + i % 16];
    }
};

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

void DocumentKeys(Bytes* kEnc, Bytes* kMac)
{
    const std::string key = kFuzzMrzKey;
    const Bytes seed = Slice(Sha1Of(Bytes(key.begin(), key.end())), 0, 16);
    *kEnc = DeriveKey(seed, 1);
    *kMac = DeriveKey(seed, 2);
}

// BAC by the book, then every protected command answered from the payloads.
class CScriptedChip {
public:
    explicit CScriptedChip(CPayloadSource* payloads) : m_payloads(payloads) { DocumentKeys(&m_kEnc, &m_kMac); }

    bool Answer(const Bytes& command, Bytes* response)
    {
        if (m_session)
            return Protected(command, response);
        const std::uint8_t ins = command.size() >= 2 ? command[1] : 0;
        if (ins == 0xA4)
            *response = StatusOnly(0x9000);
        else if (ins == 0x84)
            *response = Concat({kRndIcc, StatusOnly(0x9000)});
        else if (ins == 0x82 && command.size() >= 37)
            *response = MutualAuthenticate(command);
        else
            *response = StatusOnly(0x6D00);
        return true;
    }

private:
    Bytes MutualAuthenticate(const Bytes& command)
    {
        const Bytes s = TdesCbcDecrypt(m_kEnc, Slice(command, 5, 32));
        const Bytes rndIfd = Slice(s, 0, 8);
        const Bytes kIfd = Slice(s, 16, 16);
        const Bytes eIcc = TdesCbcEncrypt(m_kEnc, Concat({kRndIcc, rndIfd, kKIcc}));
        Bytes seed(16);
        for (int i = 0; i < 16; ++i)
            seed[i] = kIfd[i] ^ kKIcc[i];
        m_keys = SmKeys{DeriveKey(seed, 1), DeriveKey(seed, 2), Concat({Slice(kRndIcc, 4, 4), Slice(rndIfd, 4, 4)})};
        m_session = true;
        return Concat({eIcc, RetailMac(m_kMac, PadIso(eIcc)), StatusOnly(0x9000)});
    }

    bool Protected(const Bytes& command, Bytes* response)
    {
        Bytes plain;
        UnwrapCommand(&m_keys, command, &plain);
        Bytes payload;
        bool raw = false;
        if (!m_payloads->Next(plain, &payload, &raw))
            return false;
        if (raw) {
            // The terminal counts the response all the same.
            IncrementSsc(&m_keys.ssc);
            *response = payload;
            return true;
        }
        std::uint16_t sw = 0x9000;
        if (payload.size() >= 2) {
            sw = static_cast<std::uint16_t>(payload[payload.size() - 2] << 8 | payload.back());
            payload.resize(payload.size() - 2);
        }
        *response = WrapResponse(&m_keys, payload, sw, 0x9000, false);
        return true;
    }

    CPayloadSource* m_payloads;
    Bytes m_kEnc, m_kMac;
    SmKeys m_keys;
    bool m_session = false;
};

} // namespace

bool CRecordPayloads::Next(const Bytes&, Bytes* payload, bool* raw)
{
    return m_records->Next(payload, raw);
}

bool CFilePayloads::Next(const Bytes& plain, Bytes* payload, bool* raw)
{
    *raw = false;
    payload->clear();
    const std::uint8_t ins = plain.size() >= 2 ? plain[1] : 0;
    if (ins == 0xA4 && plain.size() >= 7) {
        const auto it = m_files.find(static_cast<std::uint16_t>(plain[5] << 8 | plain[6]));
        m_selected = it == m_files.end() ? nullptr : &it->second;
        AppendStatus(payload, m_selected ? 0x9000 : 0x6A82);
    } else if (ins == 0xB0 && plain.size() >= 5 && m_selected != nullptr) {
        const std::size_t offset = static_cast<std::size_t>(plain[2] & 0x7F) << 8 | plain[3];
        const std::size_t wanted = plain.back() == 0 ? 256 : plain.back();
        const std::size_t from = std::min(offset, m_selected->size());
        const std::size_t count = std::min(wanted, m_selected->size() - from);
        *payload = Slice(*m_selected, from, count);
        AppendStatus(payload, 0x9000);
    } else {
        AppendStatus(payload, 0x6D00);
    }
    AppendRecord(m_seed, *payload);
    return true;
}

void UseFixedTerminalRandom()
{
    static CFixedTerminalRandom random;
    SetRandomSource(&random);
}

void ServePassport(const Bytes& atr, CPayloadSource* payloads)
{
    UseFixedTerminalRandom();
    FuzzCard& card = TheFuzzCard();
    card = FuzzCard{};
    card.atr = atr;
    auto chip = std::make_shared<CScriptedChip>(payloads);
    card.answer = [chip](const Bytes& command, Bytes* response) { return chip->Answer(command, response); };
}

Bytes MutualAuthResponse(const Bytes& plainR, std::uint16_t sw)
{
    Bytes kEnc, kMac;
    DocumentKeys(&kEnc, &kMac);
    Bytes r = plainR;
    r.resize((r.size() + 7) / 8 * 8, 0);
    if (r.empty())
        return StatusOnly(sw);
    const Bytes eIcc = TdesCbcEncrypt(kEnc, r);
    return Concat({eIcc, RetailMac(kMac, PadIso(eIcc)), StatusOnly(sw)});
}
