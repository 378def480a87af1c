// BER-TLV lengths and elements walked in place, every length checked where
// it arrives.
#include "mrtd/Der.h"

#include <algorithm>

bool DerReadLength(const unsigned char* data, std::uint32_t end, std::uint32_t* pos,
                   std::uint32_t* length)
{
    if (*pos >= end)
        return false;
    const unsigned char first = data[(*pos)++];
    if (first < 0x80) {
        *length = first;
        return true;
    }
    const std::uint32_t bytes = first - 0x80u;
    if (bytes == 0 || bytes > DER_LENGTH_MAX_SIZE - 1 || end - *pos < bytes)
        return false;
    *length = 0;
    for (std::uint32_t i = 0; i < bytes; ++i)
        *length = *length << 8 | data[(*pos)++];
    return true;
}

bool DerNext(const unsigned char* data, std::uint32_t end, std::uint32_t* pos, DerElement* out)
{
    if (*pos > end || end - *pos < 2)
        return false;
    const std::uint32_t at = *pos;
    std::uint32_t next = at + 1;
    std::uint32_t length = 0;
    out->tag = data[at];
    if (!DerReadLength(data, end, &next, &length) || length > end - next)
        return false;
    out->value = data + next;
    out->length = length;
    out->start = data + at;
    out->size = next - at + length;
    *pos = next + length;
    return true;
}

bool DerChildren(const DerElement& parent, std::vector<DerElement>* children)
{
    children->clear();
    std::uint32_t pos = 0;
    while (pos < parent.length) {
        DerElement child;
        if (!DerNext(parent.value, parent.length, &pos, &child))
            return false;
        children->push_back(child);
    }
    return true;
}

bool DerSmallInteger(const DerElement& element, long* out)
{
    if (element.tag != 0x02 || element.length == 0 || element.length > 4 ||
        (element.value[0] & 0x80) != 0)
        return false;
    long value = 0;
    for (std::uint32_t i = 0; i < element.length; ++i)
        value = value << 8 | element.value[i];
    *out = value;
    return true;
}

bool DerIsOid(const DerElement& element, const std::vector<unsigned char>& oid)
{
    return element.tag == 0x06 && element.length == oid.size() &&
           std::equal(oid.begin(), oid.end(), element.value);
}

std::vector<unsigned char> DerBytes(const DerElement& element)
{
    return std::vector<unsigned char>(element.start, element.start + element.size);
}
