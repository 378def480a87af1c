#include "cli/CliViewText.h"

#include <cstdio>

namespace {

void AppendEscaped(std::string* out, unsigned char byte)
{
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    *out += escaped;
}

bool IsC0OrDelete(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
}

} // namespace

std::string EscapeControlCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if (c1) {
            AppendEscaped(&out, c);
            AppendEscaped(&out, static_cast<unsigned char>(text[++i]));
        } else if (IsC0OrDelete(c)) {
            AppendEscaped(&out, c);
        } else {
            out += text[i];
        }
    }
    return out;
}
