/*
 * Answers APDUs of every length form with generated or remembered bytes, so that a transport can
 * be checked end to end. Process refuses bad input in a fixed order, then acts on INS: sending
 * commands build their bytes in Pattern, receiving ones store theirs, and others report what was
 * stored. Selection, buffers and waiting counter last until PowerOn. ProcessingNs relies on the
 * wait flag Process has just set, so it belongs after Process and before the next command.
 */
#include "sim/PcscTestCard.h"

#include "sim/ApduForm.h"

#include <algorithm>

namespace {

constexpr std::uint16_t SW_OK = 0x9000;
constexpr long long kWaitStepNs = 10'000'000;   // one count of the waiting counter

std::size_t P1P2(const Bytes& c) { return std::size_t(c[2]) << 8 | c[3]; }

Bytes TwoBytes(std::size_t value)
{
    Bytes body = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    AppendStatus(&body, SW_OK);
    return body;
}

// The Ne a command allows: its Le, or without one as much as its form carries.
std::size_t Allowed(const ApduForm& form)
{
    if (form.hasLe)
        return form.ne;
    return form.extended ? 65536 : 256;
}

}  // namespace

Bytes CPcscTestCard::Aid(int version)
{
    return {0xA0, 0x00, 0x00, 0x00, 0x66, 0x03, 0x01, static_cast<std::uint8_t>(version == 1 ? 0xB3 : 0xB4), 0x01};
}

void CPcscTestCard::PowerOn()
{
    m_selected = false;
    m_in.fill(0);
    m_inLength = 0;
    m_extIn.fill(0);
    m_extInLength = 0;
    m_lastNe = 0;
    m_waitCounter = 0;
    m_waits = false;
}

Bytes CPcscTestCard::Select(const Bytes& c)
{
    const auto form = ParseApduForm(c);
    // A refused SELECT leaves an earlier selection in force, since m_selected changes only once
    // the whole AID has matched.
    if (!form || form->isoCase < 3 || c[2] != 0x04)
        return StatusOnly(0x6A86);
    const Bytes aid(c.begin() + form->dataOffset, c.begin() + form->dataOffset + form->dataLength);
    if (aid != Aid(m_config.appletVersion))
        return StatusOnly(0x6A82);
    m_selected = true;
    return StatusOnly(SW_OK);
}

Bytes CPcscTestCard::Pattern(std::size_t count, std::size_t ne)
{
    // Refused before m_lastNe changes, so INS 56 keeps reporting the last command that was
    // answered with data. P1P2 01 00 with a short Le of 00 passes: 256 bytes against an Ne of 256.
    if (count > ne)
        return StatusOnly(0x6700);
    m_lastNe = ne;
    Bytes body(count);
    for (std::size_t i = 0; i < count; ++i)
        body[i] = static_cast<std::uint8_t>(i);
    AppendStatus(&body, SW_OK);
    return body;
}

void CPcscTestCard::Keep(const Bytes& c, std::size_t offset, std::size_t length)
{
    // The whole buffer is cleared first so that no tail of a longer earlier command shows in INS
    // 51. Of 300 received bytes the first 255 stay, and the length 255 still fits the single byte
    // there.
    m_in.fill(0);
    m_inLength = std::min(length, m_in.size());
    std::copy_n(c.begin() + static_cast<long>(offset), m_inLength, m_in.begin());
}

Bytes CPcscTestCard::Process(const Bytes& c)
{
    // Cleared before any check, or a command refused early would inherit the delay of the one
    // before.
    m_waits = false;
    if (c.size() < 4)
        return StatusOnly(0x6700);
    if (c[0] != 0x00)
        return StatusOnly(0x6E00);
    if (c[1] == 0xA4)
        return Select(c);
    if (!m_selected)
        return StatusOnly(0x6D00);
    const auto form = ParseApduForm(c);
    if (!form)
        return StatusOnly(0x6700);
    if (form->extended && m_config.shortOnly)
        return StatusOnly(0x6700);
    const std::uint8_t ins = c[1];
    m_waits = ins == 0x11 || ins == 0x21 || ins == 0x31 || ins == 0x41 || ins == 0x42;
    switch (ins) {
    case 0x10:
    case 0x11:
        return StatusOnly(SW_OK);
    case 0x20:
    case 0x21:
    case 0xB0:
        return Pattern(P1P2(c), Allowed(*form));
    case 0x30:
    case 0x31:
        if (form->isoCase < 3)
            return StatusOnly(0x6700);
        Keep(c, form->dataOffset, form->dataLength);
        return StatusOnly(SW_OK);
    case 0x40:
    case 0x41:
    case 0x42:
        if (form->isoCase < 3)
            return StatusOnly(0x6700);
        // Stored before Pattern checks the length: the data is kept even when the answer is 6700.
        Keep(c, form->dataOffset, form->dataLength);
        return Pattern(P1P2(c), Allowed(*form));
    case 0xD0:
        if (form->isoCase < 3)
            return StatusOnly(0x6700);
        m_extIn.fill(0);
        // The full length is recorded though the buffer holds 256 bytes at most: after 1000 bytes
        // INS 54 answers 03 E8.
        m_extInLength = form->dataLength;
        std::copy_n(c.begin() + static_cast<long>(form->dataOffset), std::min(form->dataLength, m_extIn.size()),
                    m_extIn.begin());
        return StatusOnly(SW_OK);
    case 0x50:
        m_waitCounter = static_cast<unsigned>(P1P2(c));
        return StatusOnly(SW_OK);
    case 0x51: {
        if (Allowed(*form) < 256)
            return StatusOnly(0x6700);
        Bytes body(m_in.begin(), m_in.end());
        body.push_back(static_cast<std::uint8_t>(m_inLength));
        AppendStatus(&body, SW_OK);
        return body;
    }
    case 0x53: {
        if (Allowed(*form) < 256)
            return StatusOnly(0x6700);
        Bytes body(m_extIn.begin(), m_extIn.end());
        AppendStatus(&body, SW_OK);
        return body;
    }
    case 0x54:
        return Allowed(*form) < 2 ? StatusOnly(0x6700) : TwoBytes(m_extInLength);
    case 0x56:
        return Allowed(*form) < 2 ? StatusOnly(0x6700) : TwoBytes(m_lastNe == 65536 ? 0 : m_lastNe);
    default:
        return StatusOnly(0x6D00);
    }
}

long long CPcscTestCard::ProcessingNs(const Bytes& command, const Bytes& response) const
{
    // At 100 us per byte, 5 bytes in and 258 out give 263 x 100000 ns = 26.3 ms; a waiting counter
    // of 50 adds 500 ms.
    long long ns = static_cast<long long>(m_config.slowUsPerByte) * 1000 *
                   static_cast<long long>(command.size() + response.size());
    if (m_waits)
        ns += static_cast<long long>(m_waitCounter) * kWaitStepNs;
    return ns;
}
