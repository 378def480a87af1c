// Hex text conversion and the tokenizer.
#include "tests/crypto/VectorFile.h"

#include "crypto/Hex.h"

#include <gtest/gtest.h>

namespace {

TEST(BytesToHex, UpperCasePairsWithoutSeparators)
{
    const unsigned char bytes[] = {0x3B, 0x8F, 0x80, 0x01, 0x0A, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 4), "3B8F8001");
    EXPECT_EQ(BytesToHex(bytes + 4, 1), "0A");
    EXPECT_EQ(BytesToHex(bytes, 6), "3B8F80010AFF");
    EXPECT_EQ(BytesToHex(bytes, 0), "");
    EXPECT_EQ(BytesToHex(nullptr, 4), "");
}

struct HexCase {
    const char* text;
    int capacity;
    int result;
    int count;
    const char* area;   // the output area afterwards; it starts as EE bytes
};

const HexCase kHexCases[] = {
    {"3b 8f\r\n80 01", 8, 0, 4, "3B8F8001EEEEEEEE"},
    {"3B8F8001", 4, 0, 4, "3B8F8001"},
    {"0a", 2, 0, 1, "0AEE"},
    {"1 2", 2, 0, 1, "12EE"},
    {"\t1\t2\t", 1, 0, 1, "12"},
    {"aBcDeF", 3, 0, 3, "ABCDEF"},
    {"", 2, 1, 0, "00EE"},                    // empty: zero in the first byte
    {" \t\r\n ", 2, 1, 0, "00EE"},
    {"", 0, 1, 0, ""},                        // no room: nothing stored
    {"3B8", 4, 1, 0, "EEEEEEEE"},             // odd digit count
    {"3", 4, 1, 0, "EEEEEEEE"},
    {"1234", 1, 1, 0, "EE"},                  // longer than the area
    {"3G", 4, 1, 0, "EEEEEEEE"},
    {"0x", 4, 1, 0, "EEEEEEEE"},
    {"-1", 4, 1, 0, "EEEEEEEE"},
    {"12345G", 4, 1, 0, "1234EEEE"},          // pairs before the bad one stay
    {"12\xE4\xB8\xAD" "0", 4, 1, 0, "12EEEEEE"},  // a multi-byte character is no digit
    {"\xE4\xB8\xAD", 4, 1, 0, "EEEEEEEE"},
    {"12", -1, 1, 0, ""},
};

TEST(HexToBytes, Rules)
{
    for (const HexCase& c : kHexCases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" capacity " + std::to_string(c.capacity));
        Bytes out(c.capacity > 0 ? c.capacity : 0, 0xEE);
        int count = -7;
        EXPECT_EQ(HexToBytes(c.text, out.data(), c.capacity, &count), c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(ToHex(out), c.area);
    }
}

struct TokenStep {
    const char* token;
    int pos;
};

struct TokenCase {
    const char* text;
    const char* seps;
    int start;
    std::vector<TokenStep> steps;
};

const TokenCase kTokenCases[] = {
    {"ab,,cd", ",", 0, {{"ab", 3}, {"cd", 7}, {"", -1}}},
    {",,ab", ",", 0, {{"ab", 5}, {"", -1}}},
    {"ab,", ",", 0, {{"ab", 3}, {"", -1}}},
    {",,,", ",", 0, {{"", -1}}},
    {"", ",", 0, {{"", -1}}},
    {"a b\tc", " \t", 0, {{"a", 2}, {"b", 4}, {"c", 6}, {"", -1}}},
    {"ab cd", " ", 3, {{"cd", 6}, {"", -1}}},
    {"ab", ",", 5, {{"", -1}}},
    {"ab", ",", -2, {{"", -1}}},
    {"abc", "", 1, {{"bc", 1}}},            // no separators: the rest, position kept
    {"abc", "", 3, {{"", -1}}},
    // Multi-byte characters are whole: a separator that is one, and a
    // character sharing its lead byte that is not.
    {"甲，乙丙，", "，", 0, {{"甲", 6}, {"乙丙", 15}, {"", -1}}},
    {"中文,字", ",", 0, {{"中文", 7}, {"字", 11}, {"", -1}}},
    {"中", "\xE4", 0, {{"中", 4}, {"", -1}}},
};

TEST(Tokenize, Steps)
{
    for (const TokenCase& c : kTokenCases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" from " + std::to_string(c.start));
        int pos = c.start;
        for (const TokenStep& step : c.steps) {
            EXPECT_EQ(Tokenize(c.text, c.seps, pos), step.token);
            EXPECT_EQ(pos, step.pos);
        }
    }
}

} // namespace
