// BER-TLV walk of LDS data groups.
#include "mrtd/Lds.h"

#include "mrtd/Der.h"

#include <cstring>

namespace {

// Template that each lookup copies into t_table, so length 0 and a null value mean "not seen". A1
// and 7F2E carry a constructed tag bit but have 0 in the third field, so the walk takes their
// contents as one value instead of stepping in.
constexpr LdsTagEntry kRows[LDS_TAG_COUNT] = {
    {{0x60}, 1, 1, 0, nullptr},       {{0x61}, 1, 1, 0, nullptr},
    {{0x75}, 1, 1, 0, nullptr},       {{0x63}, 1, 1, 0, nullptr},
    {{0x76}, 1, 1, 0, nullptr},       {{0x65}, 1, 1, 0, nullptr},
    {{0x66}, 1, 1, 0, nullptr},       {{0x67}, 1, 1, 0, nullptr},
    {{0x68}, 1, 1, 0, nullptr},       {{0x69}, 1, 1, 0, nullptr},
    {{0x6A}, 1, 1, 0, nullptr},       {{0x6B}, 1, 1, 0, nullptr},
    {{0x6C}, 1, 1, 0, nullptr},       {{0x6F}, 1, 1, 0, nullptr},
    {{0x77}, 1, 1, 0, nullptr},       {{0x5C}, 1, 0, 0, nullptr},
    {{0x5F, 0x01}, 2, 0, 0, nullptr}, {{0x5F, 0x0E}, 2, 0, 0, nullptr},
    {{0x5F, 0x0F}, 2, 0, 0, nullptr}, {{0x5F, 0x10}, 2, 0, 0, nullptr},
    {{0x5F, 0x1F}, 2, 0, 0, nullptr}, {{0x5F, 0x36}, 2, 0, 0, nullptr},
    {{0x02}, 1, 0, 0, nullptr},       {{0x7F, 0x61}, 2, 1, 0, nullptr},
    {{0x7F, 0x60}, 2, 1, 0, nullptr}, {{0xA1}, 1, 0, 0, nullptr},
    {{0x5F, 0x2E}, 2, 0, 0, nullptr}, {{0x7F, 0x2E}, 2, 0, 0, nullptr},
};

// One table per thread: a lookup on another thread cannot disturb a walk.
thread_local LdsTagEntry t_table[LDS_TAG_COUNT];

// Tag of an element without a row: low five bits all set start a
// multi-byte tag whose following bytes continue while bit 8 is set.
int SkipTag(const unsigned char* data, std::uint32_t end, std::uint32_t* pos)
{
    // The caller guarantees *pos < end, so the first byte can be read. Tag 53 ends here, as 53 &
    // 1F is 13; 5F 81 02 goes on to the loop and ends at 02, whose top bit is clear.
    if ((data[(*pos)++] & 0x1F) != 0x1F)
        return 0;
    while (*pos < end) {
        if ((data[(*pos)++] & 0x80) == 0)
            return 0;
    }
    return 1;
}

LdsTagEntry* MatchRow(const unsigned char* data, std::uint32_t end, std::uint32_t pos)
{
    for (LdsTagEntry& row : t_table) {
        // The length test comes first so that memcmp does not read past end when a two-byte tag
        // meets the last byte.
        if (row.tagLength <= end - pos && std::memcmp(row.tag, data + pos, row.tagLength) == 0)
            return &row;
    }
    return nullptr;
}

// Records every element of the outer value; 1 when a length runs past it.
int Walk(const unsigned char* data, std::uint32_t dataLength)
{
    // Starts behind a one-byte outer tag, whose value is not examined. For 61 05 5F 1F 02 41 42
    // the contents start at 2 and end at 7, and row 5F1F receives the two bytes 41 42.
    std::uint32_t pos = 1;
    std::uint32_t outerLength = 0;
    if (dataLength < 2 || !DerReadLength(data, dataLength, &pos, &outerLength))
        return 1;
    if (outerLength > dataLength - pos)
        return 1;
    const std::uint32_t end = pos + outerLength;

    while (pos < end) {
        LdsTagEntry* row = MatchRow(data, end, pos);
        if (row != nullptr)
            pos += row->tagLength;
        else if (SkipTag(data, end, &pos) != 0)
            return 1;
        std::uint32_t length = 0;
        // Comparing with the bytes left, instead of adding length to pos, cannot overflow on a
        // huge length.
        if (!DerReadLength(data, end, &pos, &length) || length > end - pos)
            return 1;
        // A repeated tag overwrites its row, so the last occurrence wins. The pointer refers to
        // the caller's data and is copied out before LdsFindTag returns.
        if (row != nullptr) {
            row->valueLength = length;
            row->value = data + pos;
        }
        // After a constructed element pos stays at the start of its value, so this same loop reads
        // the children next, without recursion.
        if (row == nullptr || row->constructed == 0)
            pos += length;
    }
    return 0;
}

// Splits the number into tag bytes, first byte first: 0x5F1F becomes 5F 1F 00 with count 2. The
// unused zeros match the padding in the rows, so all three bytes can be compared.
LdsTagEntry* WantedRow(std::uint32_t tag)
{
    unsigned char wanted[3] = {};
    unsigned char count = 1;
    if (tag > 0xFFFF) {
        wanted[0] = static_cast<unsigned char>(tag >> 16);
        wanted[1] = static_cast<unsigned char>(tag >> 8);
        wanted[2] = static_cast<unsigned char>(tag);
        count = 3;
    } else if (tag > 0xFF) {
        wanted[0] = static_cast<unsigned char>(tag >> 8);
        wanted[1] = static_cast<unsigned char>(tag);
        count = 2;
    } else {
        wanted[0] = static_cast<unsigned char>(tag);
    }
    for (LdsTagEntry& row : t_table) {
        if (row.tagLength == count && std::memcmp(row.tag, wanted, sizeof wanted) == 0)
            return &row;
    }
    return nullptr;
}

} // namespace

int LdsFindTag(std::uint32_t tag, const unsigned char* data, std::uint32_t dataLength,
               unsigned char* out, std::uint32_t* outLength, std::uint32_t outCapacity)
{
    *outLength = 0;
    // Clears what an earlier lookup on this thread recorded; otherwise an absent tag could return
    // an old value.
    std::memcpy(t_table, kRows, sizeof kRows);
    if (data == nullptr || out == nullptr || outCapacity == 0 || tag > 0xFFFFFF)
        return 1;
    if (Walk(data, dataLength) != 0)
        return 1;
    const LdsTagEntry* row = WantedRow(tag);
    if (row == nullptr)
        return 1;
    // One byte is kept for the terminating zero: a value of 88 bytes with capacity 64 is cut to
    // 63, and capacity 1 leaves only the zero.
    std::uint32_t length = row->valueLength < outCapacity - 1 ? row->valueLength : outCapacity - 1;
    // A tag that did not occur has a null value, which must not reach memcpy.
    if (length > 0)
        std::memcpy(out, row->value, length);
    out[length] = 0;
    *outLength = length;
    return 0;
}
