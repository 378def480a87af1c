// The read size setting and the chunk it gives for a session.
#include "mrtd/ReadSize.h"

#include <algorithm>
#include <cctype>

// Turns the read size text into a setting and works out the chunk that follows from it.
// BeginSession starts from the short or the fixed size, and SetLimits can raise it in auto mode
// once both limits are known, so it has to come after BeginSession.
bool ParseReadSize(const std::string& text, ReadSizeSetting* setting)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto") {
        *setting = {ReadSizeMode::Auto, 0};
        return true;
    }
    // Five digits at most keep stoul in range; leading zeros count, so 000223 is refused.
    if (lower.empty() || lower.size() > 5 || !std::all_of(lower.begin(), lower.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return false;
    const unsigned size = static_cast<unsigned>(std::stoul(lower));
    if (size > 65535)
        return false;
    *setting = size == 0 ? ReadSizeSetting{} : ReadSizeSetting{ReadSizeMode::Fixed, size};
    return true;
}

void CReadSizePolicy::BeginSession()
{
    m_chunk = READ_SIZE_SHORT;
    if (m_setting.mode == ReadSizeMode::Fixed)
        m_chunk = std::min(m_setting.size, READ_SIZE_MAX);
}

void CReadSizePolicy::SetLimits(unsigned chipResponse, unsigned readerResponse)
{
    if (m_setting.mode != ReadSizeMode::Auto)
        return;
    const unsigned both = std::min(chipResponse, readerResponse);
    // The reader's figure counts the status word too.
    const unsigned usable = both > READ_SIZE_SM_OVERHEAD + 2 ? both - READ_SIZE_SM_OVERHEAD - 2 : 0;
    // Limits of 65536 and 4096 give 4096 - 42 = 4054; a limit of 0 ends at READ_SIZE_SHORT.
    m_chunk = std::max(READ_SIZE_SHORT, std::min(usable, READ_SIZE_MAX));
}
