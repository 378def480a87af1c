/*
 * Converts between byte strings and hex text, and lays a status word out as two bytes, high byte
 * first.
 */
#include "sim/Bytes.h"

#include <algorithm>

std::string ToHex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0x0F]);
    }
    return text;
}

static int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool ParseHex(std::string_view text, Bytes* out)
{
    Bytes bytes;
    // -1 means that no digit is waiting. Blanks leave it alone, so "9 0" still gives the one byte
    // 90: high becomes 9, then 9 << 4 | 0.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        const int value = HexValue(c);
        if (value < 0)
            return false;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // A digit still waiting here means an odd count. *out is assigned only after this test, so a
    // failed parse leaves the caller's bytes as they were.
    if (high >= 0)
        return false;
    *out = std::move(bytes);
    return true;
}

Bytes StatusOnly(std::uint16_t sw)
{
    return Bytes{static_cast<std::uint8_t>(sw >> 8), static_cast<std::uint8_t>(sw)};
}

void AppendStatus(Bytes* response, std::uint16_t sw)
{
    response->push_back(static_cast<std::uint8_t>(sw >> 8));
    response->push_back(static_cast<std::uint8_t>(sw));
}
