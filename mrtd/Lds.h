// Tag lookup in an LDS data group over the fixed table of known tags.
#pragma once

#include <cstdint>

struct LdsTagEntry {
    unsigned char tag[3];        // tag bytes, first byte first, rest 0
    unsigned char tagLength;     // 1 or 2
    unsigned char constructed;   // 1: the walk steps into the value
    std::uint32_t valueLength;   // of the latest walk; 0 when not found
    const unsigned char* value;  // into the walked data; null when not found
};

constexpr unsigned LDS_TAG_COUNT = 28;

// Walks data (outer tag, length, contents), recording every element that
// has a row and stepping over elements that have none. Copies the wanted
// tag's last value to out followed by a zero byte; a value longer than
// outCapacity - 1 is cut to that many bytes. 0 on success (length 0 when
// the tag did not occur); 1 when the wanted tag has no row, the data
// cannot be walked (a length running past its end), or out is unusable.
int LdsFindTag(std::uint32_t tag, const unsigned char* data, std::uint32_t dataLength,
               unsigned char* out, std::uint32_t* outLength, std::uint32_t outCapacity);
