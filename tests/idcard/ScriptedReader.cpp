/*
 * Answers each transmit from memory instead of a card. The offset in the command's third and
 * fourth bytes selects a scripted fault if one is registered there, and otherwise a chunk of the
 * record and its tail, followed by 90 00. Offsets are logged before an answer is chosen, so reads
 * that fail are in the log too.
 */
#include "tests/idcard/ScriptedReader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t MAX_EXCHANGES = 10000;
}

long CScriptedReader::Transmit(const unsigned char* command, unsigned long commandLength,
                               unsigned char* response, unsigned long* responseLength)
{
    if (commandLength != 5 || command[0] != 0xFF || command[1] != 0xB1 || command[4] != 0x00)
        m_badCommand = true;
    const std::uint32_t offset = (static_cast<std::uint32_t>(command[2]) << 8) | command[3];
    m_offsets.push_back(offset);
    // A read that never ends fails here instead of hanging the test.
    if (m_offsets.size() > MAX_EXCHANGES)
        return SCARD_E_NOT_TRANSACTED;
    Bytes answer;
    auto fault = m_faults.find(offset);
    if (fault != m_faults.end()) {
        if (fault->second.error != 0)
            return fault->second.error;
        answer = fault->second.response;
    } else {
        Bytes served = m_record;
        served.insert(served.end(), m_tail.begin(), m_tail.end());
        // Clamping both ends keeps the range valid: with 10 bytes and a chunk of 4, offset 8
        // serves 2 bytes and offset 12 just 90 00.
        const std::size_t start = std::min<std::size_t>(offset, served.size());
        const std::size_t end = std::min(start + m_chunk, served.size());
        answer.assign(served.begin() + static_cast<long>(start), served.begin() + static_cast<long>(end));
        answer.push_back(0x90);
        answer.push_back(0x00);
    }
    if (answer.size() > *responseLength)
        return SCARD_E_INSUFFICIENT_BUFFER;
    if (!answer.empty())
        std::memcpy(response, answer.data(), answer.size());
    *responseLength = answer.size();
    return SCARD_S_SUCCESS;
}
