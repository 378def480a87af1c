// Card type by the card-information reply, and the one-byte parameter edits.
#include "reader/DeviceInfo.h"
#include "reader/ParamFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CardTypeCase {
    std::vector<unsigned char> reply;
    const char* text;
    bool wantsAts;
};

// Only the first two bytes decide: B1 00 reads as 0xB100, and the rows with a status word, one odd
// byte or nothing after the code show that what follows is ignored.
const CardTypeCase kCardTypes[] = {
    {{0x00, 0x01, 0x90, 0x00}, "\r\nISO14443-3A MIFARE S50", false},
    {{0x00, 0x02, 0x04}, "\r\nISO14443-3A MIFARE S70", false},
    {{0x00, 0x03}, "\r\nISO14443-3A MIFARE Utralight", false},
    {{0xA0, 0x00, 0x90, 0x00}, "\r\nISO14443-4A CPU", true},
    {{0xB0, 0x00, 0x90, 0x00}, "\r\nISO14443-4B CPU", true},
    {{0xB1, 0x00, 0x90, 0x00}, "\r\nISO14443-4B ID 二代证", true},
    {{0x01, 0x00, 0x90, 0x00}, "\r\nUNKNOW", false},   // big-endian: 0x0100, not 0x0001
    {{0x90, 0x00}, "\r\nUNKNOW", false},               // a status word alone
    {{0x00}, "\r\nUNKNOW", false},                     // too short for a code
    {{}, "\r\nUNKNOW", false},
};

TEST(CardType, ClassifiedByTheFirstTwoBytesBigEndian)
{
    for (const CardTypeCase& c : kCardTypes) {
        // The vector's own size is the length, so the one-byte and empty rows must be refused by
        // length; for the empty one data() may be null.
        const CardType type = ClassifyCardInfo(c.reply.data(), c.reply.size());
        EXPECT_STREQ(type.text, c.text) << "reply of " << c.reply.size() << " bytes";
        EXPECT_EQ(type.wantsAts, c.wantsAts) << c.text;
    }
}

struct ByteFieldCase {
    const char* text;
    bool accepted;
    unsigned char value;
};

// Blanks and tabs do not count as digits, so "1 2" is 0x12, while a third digit refuses the text
// instead of being cut off.
const ByteFieldCase kByteFields[] = {
    {"0A", true, 0x0A},  {"0a", true, 0x0A}, {"ff", true, 0xFF}, {"1 2", true, 0x12},
    {" 5\t0", true, 0x50}, {"", false, 0},   {"  ", false, 0},   {"5", false, 0},
    {"0x", false, 0},    {"-1", false, 0},   {"G0", false, 0},   {"1234", false, 0},
    {"123", false, 0},
};

TEST(ByteField, AcceptsExactlyOneByteOfHex)
{
    for (const ByteFieldCase& c : kByteFields) {
        // No accepted row yields 0xEE, so finding it afterwards shows that a refused text left the
        // output alone; the value in refused rows is not compared.
        unsigned char value = 0xEE;
        EXPECT_EQ(ParseByteField(c.text, &value), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.accepted ? c.value : 0xEE) << '"' << c.text << '"';
    }
}

} // namespace
