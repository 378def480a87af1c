// UCS-2 fields and GB18030 input text to UTF-8.
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <vector>

namespace {

// Checks the three text conversions against fixed byte sequences: UCS-2 fields to UTF-8, the test
// for valid UTF-8, and the decoding of input that may be UTF-8 or GB18030. The first two run
// through tables; the last also makes its own GB18030 input with iconv, so that longer mixed text
// can go there and back.
struct Ucs2Case {
    const char* name;
    std::vector<unsigned char> field;
    const char* expected;
};

// The fields are little-endian: 2D 4E is U+4E2D. The pair 3D D8, 00 DE is D83D DE00, which gives
// 10000 + (3D << 10) + 200 = 1F600 in hex. A surrogate without its partner becomes U+FFFD (EF BF
// BD), and the character after it is still converted.
const Ucs2Case kUcs2Cases[] = {
    {"ascii with padding kept", {'A', 0, ' ', 0, ' ', 0}, "A  "},
    {"chinese", {0x2D, 0x4E, 0x87, 0x65}, "中文"},
    {"stops at a zero character", {'A', 0, 0, 0, 'B', 0}, "A"},
    {"odd length: last byte ignored", {'A', 0, 'B'}, "A"},
    {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},   // U+1F600
    {"lone high surrogate", {0x3D, 0xD8, 'A', 0}, "\xEF\xBF\xBD" "A"},
    {"high surrogate at the end", {'A', 0, 0x3D, 0xD8}, "A\xEF\xBF\xBD"},
    {"lone low surrogate", {0x00, 0xDE, 'A', 0}, "\xEF\xBF\xBD" "A"},
    {"two-byte form", {0xE9, 0x00}, "\xC3\xA9"},
    {"empty", {}, ""},
};

TEST(TextCodec, Ucs2LeToUtf8)
{
    for (const Ucs2Case& c : kUcs2Cases)
        EXPECT_EQ(Ucs2LeToUtf8(c.field.data(), c.field.size()), c.expected) << c.name;
    // A null field gives an empty string even when the length is not zero.
    EXPECT_EQ(Ucs2LeToUtf8(nullptr, 8), "");
}

TEST(TextCodec, IsValidUtf8)
{
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true}, {"中文", true}, {"\xF0\x9F\x98\x80", true},
        {"\xD6\xD0\xCE\xC4", false},   // 中文 in GB18030
        {"\xC0\xAF", false},           // overlong
        {"\xE0\x80\xAF", false},       // overlong
        {"\xED\xA0\x80", false},       // surrogate
        {"\xF4\x90\x80\x80", false},   // above U+10FFFF
        {"\xE4\xB8", false},           // cut short
        {"\x80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

std::string ToGb18030(const std::string& utf8)
{
    iconv_t converter = iconv_open("GB18030", "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    // GB18030 uses at most four bytes a character, so four per input byte is enough and iconv
    // cannot run out of room.
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(converter, &in, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(converter);
    // iconv lowers outLeft by what it wrote, so the difference is the length of the result.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(TextCodec, DecodeInputText)
{
    const std::string chinese = "读取 MRZ: 张三 L898902C<3 €";
    const std::string gb = ToGb18030(chinese);
    // If the conversion had changed nothing, the next check would only repeat the UTF-8 case.
    ASSERT_NE(gb, chinese);
    EXPECT_EQ(DecodeInputText(gb), chinese);
    EXPECT_EQ(DecodeInputText("\xD6\xD0\xCE\xC4"), "中文");
    EXPECT_EQ(DecodeInputText(chinese), chinese);             // UTF-8 kept as it is
    // The literal is split because a hex escape runs on over hex digits: "\xFFB" would be read as
    // one escape.
    EXPECT_EQ(DecodeInputText("A\xFF" "B"), "A\xEF\xBF\xBD" "B");   // no GB18030 byte either
    EXPECT_EQ(DecodeInputText("\xD6\xD0\xCE"), "中\xEF\xBF\xBD");    // cut short at the end
}

} // namespace
