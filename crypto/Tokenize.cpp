// The string tokenizer of the script statements: skips a run of separators,
// returns the text up to the next separator and moves past it. Characters
// are whole UTF-8 sequences, so a multi-byte character is never split.
#include "crypto/Hex.h"

#include <cstddef>
#include <string_view>

namespace {

// Byte length of the character that starts at text[i]: a well-formed UTF-8
// sequence, or 1 for a byte that does not start one.
std::size_t CharLength(std::string_view text, std::size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (i + length > text.size())
        return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

bool IsSeparator(std::string_view character, std::string_view seps)
{
    for (std::size_t i = 0; i < seps.size();) {
        const std::size_t length = CharLength(seps, i);
        if (seps.substr(i, length) == character)
            return true;
        i += length;
    }
    return false;
}

} // namespace

std::string Tokenize(const std::string& text, const std::string& seps, int& pos)
{
    if (pos < 0) {
        pos = -1;
        return std::string();
    }
    const std::string_view view(text);
    const std::size_t start = static_cast<std::size_t>(pos);
    if (start < view.size() && seps.empty())
        return text.substr(start);

    std::size_t i = start;
    while (i < view.size()) {
        const std::size_t length = CharLength(view, i);
        if (!IsSeparator(view.substr(i, length), seps))
            break;
        i += length;
    }
    if (i >= view.size()) {
        pos = -1;
        return std::string();
    }
    const std::size_t tokenStart = i;
    std::size_t separatorLength = 1;   // past the end of the text counts as one
    while (i < view.size()) {
        const std::size_t length = CharLength(view, i);
        if (IsSeparator(view.substr(i, length), seps)) {
            separatorLength = length;
            break;
        }
        i += length;
    }
    pos = static_cast<int>(i + separatorLength);
    return text.substr(tokenStart, i - tokenStart);
}
