// Hex text <-> bytes.
#include "crypto/Hex.h"

#include <cstddef>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// 0..15 for 0-9 and A-F (upper case only: the text is upper-cased first),
// -1 for anything else, including every byte of a multi-byte character.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Blanks, tabs and line breaks removed; ASCII a-z upper-cased. Bytes of
// multi-byte characters are >= 0x80 and pass through unchanged.
std::string CleanHexText(const std::string& text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (IsBlank(c))
            continue;
        clean += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return clean;
}

} // namespace

std::string BytesToHex(const unsigned char* bytes, unsigned count)
{
    std::string text;
    if (!bytes || count == 0)
        return text;
    text.resize(static_cast<std::size_t>(count) * 2);
    for (unsigned i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Rules: blanks, tabs, CR and LF anywhere are ignored and a-f count as A-F.
// Empty text fails with a zero in the first output byte (when there is
// room for one). Odd digit counts and texts longer than the output fail
// without touching the output. A character that is no hex digit fails at
// its pair; the pairs before it are already stored. Every failure returns 1
// with the count 0; success returns 0 with the number of bytes.
int HexToBytes(std::string text, unsigned char* out, int capacity, int* count)
{
    if (count)
        *count = 0;
    const std::size_t room = (out && capacity > 0) ? static_cast<std::size_t>(capacity) : 0;
    const std::string clean = CleanHexText(text);
    if (clean.empty()) {
        if (room > 0)
            out[0] = 0;
        return 1;
    }
    if (clean.size() % 2 != 0 || clean.size() / 2 > room)
        return 1;
    const std::size_t pairs = clean.size() / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        const int high = DigitValue(clean[2 * i]);
        const int low = DigitValue(clean[2 * i + 1]);
        if (high < 0 || low < 0)
            return 1;
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    if (count)
        *count = static_cast<int>(pairs);
    return 0;
}
