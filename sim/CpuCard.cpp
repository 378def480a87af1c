/*
 * Answers a command from the configured table first, then from the built-in commands, and with
 * 6D00 when neither fits. The built-in ones share m_challenge: a random challenge is stored there,
 * and an external authentication consumes it, so a terminal must fetch a new one before each
 * attempt. The two cryptogram functions compute the answers that attempt is compared with.
 */
#include "sim/CpuCard.h"

#include "sim/ChipCrypto.h"

Bytes TdesCryptogram(const Bytes& key16, const Bytes& challenge8)
{
    return TdesEcbEncrypt(key16, challenge8);
}

Bytes Sm4Cryptogram(const Bytes& key16, const Bytes& challenge8)
{
    Bytes block = challenge8;
    block.resize(16, 0x00);
    const Bytes c = Sm4EcbEncrypt(key16, block);
    // XORing the two halves of the 16-byte cipher block gives 8 bytes, the length of a triple DES
    // cryptogram, so both algorithms fit the same 13-byte command.
    Bytes folded(8);
    for (int i = 0; i < 8; ++i)
        folded[i] = c[i] ^ c[i + 8];
    return folded;
}

Bytes CCpuCard::Process(const Bytes& c)
{
    // A table entry overrides a built-in command, and then m_challenge stays as it was.
    const auto fixed = m_config.table.find(c);
    if (fixed != m_config.table.end())
        return fixed->second;
    if (c.size() == 5 && c[0] == 0x00 && c[1] == 0x84 && c[2] == 0x00 && c[3] == 0x00) {
        if (c[4] != 0x08 && c[4] != 0x04)
            return StatusOnly(0x6700);
        m_challenge = RandomBytes(8);
        Bytes response(m_challenge->begin(), m_challenge->begin() + c[4]);
        AppendStatus(&response, 0x9000);
        return response;
    }
    if (c.size() >= 4 && c[0] == 0x00 && c[1] == 0x88) {
        if (c.size() != 13 || c[4] != 0x08)
            return StatusOnly(0x6700);
        Bytes response = TdesEcbEncrypt(m_config.tdesKey, Bytes(c.begin() + 5, c.end()));
        AppendStatus(&response, 0x9000);
        return response;
    }
    if (c.size() == 13 && std::equal(m_config.authHeader.begin(), m_config.authHeader.end(), c.begin()))
        return ExternalAuthenticate(c);
    return StatusOnly(0x6D00);
}

Bytes CCpuCard::ExternalAuthenticate(const Bytes& c)
{
    if (!m_challenge)
        return StatusOnly(0x6984);
    Bytes challenge = *m_challenge;
    challenge.resize(8, 0x00);      // a 4-byte challenge is taken as 8 with zeros
    m_challenge.reset();            // one attempt per challenge
    const Bytes cryptogram(c.begin() + 5, c.end());
    // A setting that is neither Tdes nor Sm4 leaves both tests open, and one match is enough.
    const bool tdes = m_config.alg != CpuAuthAlg::Sm4 &&
                      cryptogram == TdesCryptogram(m_config.tdesKey, challenge);
    const bool sm4 = m_config.alg != CpuAuthAlg::Tdes &&
                     cryptogram == Sm4Cryptogram(m_config.sm4Key, challenge);
    return StatusOnly(tdes || sm4 ? 0x9000 : 0x6982);
}
