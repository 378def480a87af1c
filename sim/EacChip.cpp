/*
 * Runs chip authentication and then terminal authentication as a small state machine inside an
 * open session. SessionOpened resets the state; a successful key agreement hands out new session
 * keys and sets m_taArmed, without which the terminal commands are refused with 6985. MayRead then
 * consults the terminal part for the rights it has granted. Callers must ask Handles before
 * Process, because the dispatch relies on its length check and on m_ta being present.
 */
#include "sim/EacChip.h"

#include "sim/ChipAuthKey.h"
#include "sim/ChipCrypto.h"
#include "sim/AesCrypto.h"
#include "sim/PaceChip.h"

namespace {

// Reads up to c[3], so the command needs at least four bytes; the class byte is not compared.
bool Is(const Bytes& c, std::uint8_t ins, std::uint8_t p1, std::uint8_t p2)
{
    return c[1] == ins && c[2] == p1 && c[3] == p2;
}

}  // namespace

CEacChip::CEacChip(EacConfig config) : m_config(std::move(config))
{
    if (m_config.TerminalAuthentication()) {
        m_ta = std::make_unique<CTerminalAuthChip>(m_config.cvca, m_config.date);
        m_cvcaFile = m_ta->CvcaFile();
    }
}

void CEacChip::PowerOn()
{
    // An empty identifier and no terminal key leave both protocols at their start.
    SessionOpened({});
}

void CEacChip::SessionOpened(Bytes idPicc, Bytes camTerminalKeyComp)
{
    m_idPicc = std::move(idPicc);
    m_caSelected = false;
    // This must be read before camTerminalKeyComp is moved away below.
    m_taArmed = !camTerminalKeyComp.empty();
    if (m_ta)
        m_ta->Restart(m_taArmed ? m_idPicc : Bytes(), std::move(camTerminalKeyComp));
}

bool CEacChip::Handles(const Bytes& c) const
{
    if (c.size() < 4)
        return false;
    // Commands of a protocol that is not configured are not claimed here.
    const bool ca = m_config.ChipAuthentication() &&
                    (Is(c, 0x22, 0x41, 0xA6) || Is(c, 0x22, 0x41, 0xA4) || Is(c, 0x86, 0x00, 0x00));
    const bool ta = m_ta && (Is(c, 0x22, 0x81, 0xB6) || Is(c, 0x22, 0x81, 0xA4) || Is(c, 0x2A, 0x00, 0xBE) ||
                             Is(c, 0x84, 0x00, 0x00) || Is(c, 0x82, 0x00, 0x00));
    return ca || ta;
}

bool CEacChip::MayRead(std::uint16_t fileId) const
{
    if (fileId != 0x0103 && fileId != 0x0104)
        return true;
    // Right bit 01 opens DG3 and bit 02 opens DG4. Without terminal authentication configured,
    // both stay closed.
    const std::uint8_t right = fileId == 0x0103 ? 0x01 : 0x02;
    return m_ta && m_ta->Authenticated() && (m_ta->Rights() & right) != 0;
}

bool CEacChip::KeyIdFits(const std::optional<Bytes>& keyId) const
{
    // A command without a key ID is accepted; one that is given must equal the configured ID, even
    // when that is empty.
    return !keyId || *keyId == m_config.caKeyId;
}

// K with the static key, the new keys, and the session's switch to them.
Bytes CEacChip::ChipAuthenticate(const Bytes& publicKey, std::optional<SmKeys>* switchTo)
{
    // An empty secret means the agreement failed; the session keys and both flags are then left
    // unchanged.
    const Bytes secret = m_config.caKey->Agree(publicKey);
    if (secret.empty())
        return StatusOnly(0x6A80);
    // Counters 1 and 2 derive two different keys from the same secret. The zero-filled member is
    // one cipher block long: 8 bytes for triple DES, 16 otherwise.
    const PaceCipherKind cipher = m_config.caCipher;
    const bool aes = cipher != PaceCipherKind::Tdes;
    *switchTo = SmKeys{PaceKdf(cipher, secret, 1), PaceKdf(cipher, secret, 2), Bytes(aes ? 16 : 8, 0), aes};
    m_taArmed = true;
    m_caSelected = false;
    // Comp(PK_PCD): the x coordinate at full length, or SHA-1 of the value.
    Bytes comp = m_config.caKey->Ec()
                     ? Bytes(publicKey.begin() + 1, publicKey.begin() + 1 + static_cast<long>((publicKey.size() - 1) / 2))
                     : Sha1Of(publicKey);
    // Terminal authentication starts over, tied to the key just used. For a 65-byte EC point, comp
    // holds bytes 1 to 32.
    if (m_ta)
        m_ta->Restart(m_idPicc, std::move(comp));
    return StatusOnly(0x9000);
}

// MSE:Set KAT {91 key, 84 key ID}: triple DES only.
Bytes CEacChip::SetKat(const Bytes& data, std::optional<SmKeys>* switchTo)
{
    if (m_config.caCipher != PaceCipherKind::Tdes)
        return StatusOnly(0x6985);
    const auto key = FindObject(data, 0x91);
    if (!key)
        return StatusOnly(0x6A80);
    if (!KeyIdFits(FindObject(data, 0x84)))
        return StatusOnly(0x6A88);
    return ChipAuthenticate(*key, switchTo);
}

// MSE:Set AT {80 id-CA-..., 84 key ID}.
Bytes CEacChip::SetAtForCa(const Bytes& data)
{
    // Cleared first, so a refused command also cancels an earlier selection.
    m_caSelected = false;
    const Bytes oid = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x03,
                       static_cast<std::uint8_t>(m_config.caKey->Ec() ? 2 : 1),
                       static_cast<std::uint8_t>(m_config.caCipher)};
    // The OID must match in full, key agreement and cipher included; a missing object compares
    // unequal and is refused as well.
    if (FindObject(data, 0x80) != oid)
        return StatusOnly(0x6A80);
    if (!KeyIdFits(FindObject(data, 0x84)))
        return StatusOnly(0x6A88);
    m_caSelected = true;
    return StatusOnly(0x9000);
}

// GENERAL AUTHENTICATE {7C {80 key}}, answered 7C 00.
Bytes CEacChip::GeneralAuthenticate(const Bytes& data, std::optional<SmKeys>* switchTo)
{
    if (!m_caSelected)
        return StatusOnly(0x6985);
    const auto inner = FindObject(data, 0x7C);
    const auto key = inner ? FindObject(*inner, 0x80) : std::nullopt;
    if (!key)
        return StatusOnly(0x6A80);
    // Success clears m_caSelected, so another run needs a new MSE:Set AT. After a rejected key the
    // selection remains and the terminal can send another.
    Bytes answer = ChipAuthenticate(*key, switchTo);
    if (answer != StatusOnly(0x9000))
        return answer;
    return {0x7C, 0x00, 0x90, 0x00};
}

Bytes CEacChip::Terminal(const Bytes& plain)
{
    // Terminal authentication comes after chip authentication, or after
    // PACE whose chip authentication mapping proved the chip.
    if (!m_taArmed)
        return StatusOnly(0x6985);
    Bytes data;
    CommandData(plain, &data);
    if (Is(plain, 0x84, 0x00, 0x00)) {
        // A last byte of zero, or a command of four bytes, asks for the default of 8.
        const std::size_t le = plain.size() > 4 && plain.back() != 0 ? plain.back() : 8;
        Bytes challenge = m_ta->GetChallenge(le);
        AppendStatus(&challenge, 0x9000);
        return challenge;
    }
    if (Is(plain, 0x22, 0x81, 0xB6))
        return StatusOnly(m_ta->SetDst(data));
    if (Is(plain, 0x2A, 0x00, 0xBE))
        return StatusOnly(m_ta->VerifyCertificate(data));
    if (Is(plain, 0x22, 0x81, 0xA4))
        return StatusOnly(m_ta->SetAt(data));
    // What remains of the commands Handles lets through is EXTERNAL AUTHENTICATE.
    return StatusOnly(m_ta->ExternalAuthenticate(data));
}

Bytes CEacChip::Process(const Bytes& plain, std::optional<SmKeys>* switchTo)
{
    Bytes data;
    // Up to five bytes is a bare header with at most a length byte, which is valid without data; a
    // longer command must parse.
    if (!CommandData(plain, &data) && plain.size() > 5)
        return StatusOnly(0x6700);
    if (m_config.ChipAuthentication()) {
        if (Is(plain, 0x22, 0x41, 0xA6))
            return SetKat(data, switchTo);
        if (Is(plain, 0x22, 0x41, 0xA4))
            return SetAtForCa(data);
        if (Is(plain, 0x86, 0x00, 0x00))
            return GeneralAuthenticate(data, switchTo);
    }
    return Terminal(plain);
}
