/*
 * Makes JSON values out of bytes that may not be UTF-8, and prints the finished object. JsonText
 * checks a text sequence by sequence, and JsonLines applies it to one line at a time, so a bad
 * line leaves its neighbours as plain strings. The check matters because the JSON library's dump
 * throws by default on a string that is not valid UTF-8.
 */
#include "cli/JsonText.h"

#include "crypto/Hex.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at bytes[at], or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are not valid).
std::size_t Utf8SequenceLength(const std::string& bytes, std::size_t at)
{
    // char may be signed, so without the cast a byte such as 0xC3 would compare as a negative
    // number.
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned min = 0;
    unsigned value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: C3 A9 starts with 3 and ends as 0xE9.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below its minimum of
    // 0x800, and ED A0 80 to the surrogate 0xD800.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

nlohmann::json JsonText(const std::string& bytes)
{
    std::string text;
    bool valid = true;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            valid = false;
            text += "\xEF\xBF\xBD";
            // Moving on by one byte finds the next valid sequence, so a cut-off E2 82 gives two
            // replacement marks.
            at += 1;
        } else {
            text.append(bytes, at, length);
            at += length;
        }
    }
    if (valid)
        return bytes;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    return {{"text", text}, {"hex", BytesToHex(data, static_cast<unsigned>(bytes.size()))}};
}

nlohmann::json JsonLines(const std::string& text)
{
    nlohmann::json lines = nlohmann::json::array();
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(JsonText(text.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

void PrintJson(const nlohmann::json& object)
{
    const std::string text = object.dump(2) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
