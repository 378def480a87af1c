/*
 * Builds byte strings front to back: a TLV starts from its tag bytes, takes a length in the
 * shortest of three forms, then the value. A result can serve as the value of an enclosing TLV,
 * which is how nested structures are made.
 */
#include "sim/datagen/Tlv.h"

ByteString Tlv(std::initializer_list<std::uint8_t> tag, const ByteString& value)
{
    ByteString out(tag);
    const std::size_t n = value.size();
    // A size of 100 is the single byte 64, 200 becomes 81 C8 and 300 becomes 82 01 2C.
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n));
    }
    Append(&out, value);
    return out;
}

ByteString Ascii(const std::string& text)
{
    return ByteString(text.begin(), text.end());
}

ByteString Join(std::initializer_list<ByteString> parts)
{
    ByteString out;
    for (const ByteString& part : parts)
        Append(&out, part);
    return out;
}

void Append(ByteString* out, const ByteString& more)
{
    out->insert(out->end(), more.begin(), more.end());
}

void AppendBigEndian(ByteString* out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
