// Hex text for tests and benches.
#include "tests/support/Hex.h"

#include <stdexcept>

namespace {

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Real digits are 0 to 15, so -1 can't be mistaken for one.
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

Bytes Hex(std::string_view text)
{
    Bytes bytes;
    // The first digit of a pair waiting for its second, or -1 between pairs. It survives skipped
    // blanks, so "0 A" still gives the one byte 0x0A.
    int high = -1;
    for (char c : text) {
        if (IsBlank(c))
            continue;
        const int digit = DigitValue(c);
        if (digit < 0)
            throw std::invalid_argument("not hex: \"" + std::string(text) + "\"");
        if (high < 0) {
            high = digit;
        } else {
            // For "1b", high is 1 and digit is 11, so 1 << 4 | 11 gives 0x1B.
            bytes.push_back(static_cast<unsigned char>(high << 4 | digit));
            high = -1;
        }
    }
    // A digit still waiting here has no partner, as the last 3 in "123".
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits: \"" + std::string(text) + "\"");
    return bytes;
}

std::string ToHex(std::span<const unsigned char> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}
