// The one BER-TLV length reader of card data: the forms it takes and the
// ones it refuses, and elements whose value must fit the data.
#include "tests/support/Hex.h"

#include "mrtd/Der.h"

#include <gtest/gtest.h>

namespace {

struct LengthCase {
    const char* field;       // the length field, then whatever follows it
    bool read;
    std::uint32_t length;
    std::uint32_t consumed;  // bytes of the field
};

const LengthCase kLengths[] = {
    {"00", true, 0, 1},
    {"7F", true, 0x7F, 1},
    {"81 80", true, 0x80, 2},
    {"81 05", true, 5, 2},                 // long form where the short one would do
    {"82 01 00", true, 0x100, 3},
    {"83 01 00 00", true, 0x10000, 4},
    {"82 00 10 AA", true, 0x10, 3},        // bytes after the field are not its own
    {"80", false, 0, 0},                   // indefinite
    {"84 00 00 01 00", false, 0, 0},       // four length bytes
    {"FF", false, 0, 0},
    {"82 01", false, 0, 0},                // cut off
    {"83", false, 0, 0},
    {"", false, 0, 0},
};

TEST(DerReadLength, TakesShortAndOneToThreeByteLongForms)
{
    for (const LengthCase& c : kLengths) {
        const Bytes field = Hex(c.field);
        std::uint32_t pos = 0;
        std::uint32_t length = 0;
        ASSERT_EQ(DerReadLength(field.data(), static_cast<std::uint32_t>(field.size()), &pos, &length), c.read)
            << c.field;
        if (c.read) {
            EXPECT_EQ(length, c.length) << c.field;
            EXPECT_EQ(pos, c.consumed) << c.field;
        }
    }
}

struct ElementCase {
    const char* data;
    bool read;
    unsigned char tag;
    std::uint32_t length;
};

const ElementCase kElements[] = {
    {"04 02 AA BB", true, 0x04, 2},
    {"30 81 02 01 00", true, 0x30, 2},
    {"04 03 AA BB", false, 0, 0},          // the value runs past the data
    {"04 82 01 00 AA", false, 0, 0},
    {"04", false, 0, 0},                   // no length at all
    {"04 80 AA 00 00", false, 0, 0},
};

TEST(DerNext, ValueMustFitTheData)
{
    for (const ElementCase& c : kElements) {
        const Bytes data = Hex(c.data);
        std::uint32_t pos = 0;
        DerElement element;
        ASSERT_EQ(DerNext(data.data(), static_cast<std::uint32_t>(data.size()), &pos, &element), c.read) << c.data;
        if (c.read) {
            EXPECT_EQ(element.tag, c.tag) << c.data;
            EXPECT_EQ(element.length, c.length) << c.data;
            EXPECT_EQ(pos, data.size()) << c.data;
        } else {
            EXPECT_EQ(pos, 0u) << c.data;
        }
    }
}

} // namespace
