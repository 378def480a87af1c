/*
 * Plays the card's side of a chunked read. Each command is checked and its offset recorded, then
 * it is answered with the fault scripted for that offset or with the record bytes from there on
 * and status 90 00. Tests inspect the recorded offsets and the bad-command flag afterwards.
 */
#include "tests/idcard/IdentityModule.h"

#include <algorithm>

namespace {
constexpr std::size_t MAX_EXCHANGES = 10000;
}

CardReply CIdentityModule::Answer(const Bytes& command)
{
    // A malformed command is just flagged and still gets an answer.
    if (command.size() != 5 || command[0] != 0xFF || command[1] != 0xB1 || command[4] != 0x00)
        m_badCommand = true;
    // High byte first: 01 FE is offset 510.
    const std::uint32_t offset =
        command.size() < 4 ? 0 : (static_cast<std::uint32_t>(command[2]) << 8) | command[3];
    m_offsets.push_back(offset);
    // A read that never ends fails here instead of hanging the test.
    if (m_offsets.size() > MAX_EXCHANGES)
        return {static_cast<long>(SCARD_E_NOT_TRANSACTED), {}};
    auto fault = m_faults.find(offset);
    if (fault != m_faults.end())
        return fault->second;
    Bytes served = m_record;
    served.insert(served.end(), m_tail.begin(), m_tail.end());
    // An offset past the end is clamped, leaving an answer of status bytes alone.
    const std::size_t start = std::min<std::size_t>(offset, served.size());
    const std::size_t end = std::min(start + m_chunk, served.size());
    CardReply reply{SCARD_S_SUCCESS, Bytes(served.begin() + static_cast<long>(start),
                                           served.begin() + static_cast<long>(end))};
    reply.data.push_back(0x90);
    reply.data.push_back(0x00);
    return reply;
}
