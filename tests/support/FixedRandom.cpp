/*
 * Replays the stored bytes across calls; the position never rewinds.
 */
#include "tests/support/FixedRandom.h"

void CFixedRandom::Fill(std::uint8_t* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = m_next < m_bytes.size() ? m_bytes[m_next++] : 0;
}
