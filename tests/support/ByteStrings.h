// Byte strings put together by tests: parts joined, data objects built.
// Written apart from the product's own encoders so that it can check them.
#pragma once

#include <initializer_list>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The parts one after another.
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Tag, BER length (short form, 81 or 82), value.
inline Bytes Tlv(unsigned char tag, const Bytes& value)
{
    Bytes out;
    out.reserve(value.size() + 4);
    out.push_back(tag);
    if (value.size() >= 0x100) {
        out.push_back(0x82);
        out.push_back(static_cast<unsigned char>(value.size() >> 8));
    } else if (value.size() >= 0x80) {
        out.push_back(0x81);
    }
    out.push_back(static_cast<unsigned char>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}
