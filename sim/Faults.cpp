/*
 * Decides from the options which faults apply; the one changing state is the count of protected
 * responses.
 */
#include "sim/Faults.h"

bool CFaults::SwFor(const Bytes& command, std::uint16_t* sw) const
{
    // Rules are tried in order and the first match wins.
    for (const SwRule& rule : m_options.swRules) {
        if (StartsWith(command, rule.prefix)) {
            *sw = rule.sw;
            return true;
        }
    }
    return false;
}

bool CFaults::NextProtectedResponseCorrupt()
{
    ++m_protectedResponses;
    // Counting starts at 1 and only the response with exactly that number is hit.
    return m_options.corruptMac > 0 && m_protectedResponses == m_options.corruptMac;
}

bool CFaults::SwAt(long commandIndex, std::uint16_t* sw) const
{
    if (m_options.swAt <= 0 || commandIndex != m_options.swAt)
        return false;
    *sw = m_options.swAtSw;
    return true;
}

long CFaults::AnnouncedLength(int fileId) const
{
    if (m_options.announceLength < 0)
        return -1;
    if (m_options.announceFile >= 0 && m_options.announceFile != fileId)
        return -1;
    return m_options.announceLength;
}
