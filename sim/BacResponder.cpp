// The chip's half of Basic Access Control: GET CHALLENGE and MUTUAL
// AUTHENTICATE, ending in the session keys and the send sequence counter.
#include "sim/PassportChip.h"

#include "sim/ChipCrypto.h"

namespace {

Bytes Slice(const Bytes& data, std::size_t at, std::size_t length)
{
    return Bytes(data.begin() + static_cast<long>(at),
                 data.begin() + static_cast<long>(at + length));
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

Bytes CPassportChip::GetChallenge(const Bytes& c)
{
    if (c.size() != 5 || (c[4] != 0x08 && c[4] != 0x00))
        return StatusOnly(0x6700);
    m_challenge = m_config.rndIcc.size() == 8 ? m_config.rndIcc : RandomBytes(8);
    Bytes response = *m_challenge;
    AppendStatus(&response, 0x9000);
    return response;
}

Bytes CPassportChip::MutualAuthenticate(const Bytes& c)
{
    if (!m_challenge)
        return StatusOnly(0x6985);
    if (c.size() < 45 || c[4] != 0x28)
        return StatusOnly(0x6700);
    const Bytes rndIcc = *m_challenge;
    m_challenge.reset();   // one attempt per challenge

    const Bytes eIfd = Slice(c, 5, 32);
    // A wrong MRZ key shows here first: the terminal's MAC does not verify.
    if (RetailMac(m_kMac, PadIso(eIfd)) != Slice(c, 37, 8))
        return StatusOnly(0x6300);
    const Bytes s = TdesCbcDecrypt(m_kEnc, eIfd);
    const Bytes rndIfd = Slice(s, 0, 8);
    if (Slice(s, 8, 8) != rndIcc)
        return StatusOnly(0x6300);
    const Bytes kIfd = Slice(s, 16, 16);

    const Bytes kIcc = m_config.kIcc.size() == 16 ? m_config.kIcc : RandomBytes(16);
    const Bytes eIcc = TdesCbcEncrypt(m_kEnc, Concat({rndIcc, rndIfd, kIcc}));
    const Bytes mIcc = RetailMac(m_kMac, PadIso(eIcc));

    Bytes seed(16);
    for (int i = 0; i < 16; ++i)
        seed[i] = kIfd[i] ^ kIcc[i];
    SmKeys keys;
    keys.ksEnc = DeriveKey(seed, 1);
    keys.ksMac = DeriveKey(seed, 2);
    keys.ssc = Concat({Slice(rndIcc, 4, 4), Slice(rndIfd, 4, 4)});
    m_session = keys;
    m_bacDone = true;
    // ID_PICC of terminal authentication after BAC: the document number and its check digit.
    if (m_eac)
        m_eac->SessionOpened(Bytes(m_config.mrzKey.begin(), m_config.mrzKey.begin() + 10));

    Bytes response = Concat({eIcc, mIcc});
    AppendStatus(&response, 0x9000);
    return response;
}
