/*
 * Makes control characters visible as \xNN and passes everything else through. Escape walks the
 * text: ASCII bytes are judged by IsC0OrDelete, higher ones are first tried as a UTF-8 sequence by
 * SequenceLength, whose result also decides how far the walk moves on. The two public functions
 * differ only in whether CR and LF are kept. A backslash in the input is not escaped, so the
 * output cannot be turned back into the input with certainty.
 */
#include "cli/CliViewText.h"

#include <cstdio>

namespace {

void AppendEscaped(std::string* out, unsigned char byte)
{
    // Room for four characters such as \x1B and the closing null.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    *out += escaped;
}

bool IsC0OrDelete(unsigned char c, bool lineEnds)
{
    const bool kept = c == '\t' || (lineEnds && (c == '\r' || c == '\n'));
    return (c < 0x20 && !kept) || c == 0x7F;
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at text[i] (2 to 4), or 0.
std::size_t SequenceLength(const std::string& text, std::size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // The smallest code point that needs this length; a lower result is an overlong form. E0 80 80
    // decodes to 0, below 0x800, and is refused.
    unsigned min = 0;
    unsigned codePoint = 0;
    // C0 and C1 are left out because they could only begin overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        codePoint = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        codePoint = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        codePoint = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not valid.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(next))
            return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < min || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

std::string Escape(const std::string& text, bool lineEnds)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (IsC0OrDelete(c, lineEnds))
                AppendEscaped(&out, c);
            else
                out += text[i];
            ++i;
            continue;
        }
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            // Not UTF-8 here: an 8-bit terminal takes 80 to 9F as C1 controls.
            if (c <= 0x9F)
                AppendEscaped(&out, c);
            else
                out += text[i];
            // Moves on by one byte only, so a valid sequence that starts right behind a stray byte
            // is still recognised.
            ++i;
            continue;
        }
        // C1 controls are C2 80 to C2 9F in UTF-8: C2 9B comes out as \xC2\x9B, while C2 A0 passes
        // unchanged.
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        for (std::size_t k = 0; k < length; ++k) {
            if (c1)
                AppendEscaped(&out, static_cast<unsigned char>(text[i + k]));
            else
                out += text[i + k];
        }
        i += length;
    }
    return out;
}

} // namespace

std::string EscapeControlCharacters(const std::string& text)
{
    return Escape(text, true);
}

std::string EscapeCardValue(const std::string& text)
{
    return Escape(text, false);
}
