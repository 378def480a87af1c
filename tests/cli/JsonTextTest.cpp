// The JSON text rule: valid UTF-8 stays a string; anything else keeps every
// byte (hex) beside a readable text with U+FFFD for each invalid byte.
#include "cli/JsonText.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    std::string bytes;
    const char* json;   // the value as dumped
};

TEST(JsonText, KeepsEveryByte)
{
    const TextCase cases[] = {
        {"ERIKSSON<<ANNA", R"("ERIKSSON<<ANNA")"},
        {"安娜·玛丽亚", R"("安娜·玛丽亚")"},
        {"tab\tquote\"back\\", R"("tab\tquote\"back\\")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        // GBK bytes of a Windows file: not UTF-8, though C8 A1 happens to be.
        {"\xB6\xC1\xC8\xA1", R"({"hex":"B6C1C8A1","text":"��ȡ"})"},
        // An overlong slash, a lone surrogate, a sequence cut short.
        {"a\xC0\xAF", R"({"hex":"61C0AF","text":"a��"})"},
        {"\xED\xA0\x80", R"({"hex":"EDA080","text":"���"})"},
        {"\xE5\xAE", R"({"hex":"E5AE","text":"��"})"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(JsonText(c.bytes).dump(), c.json) << c.json;
}

TEST(JsonText, SplitsLogLines)
{
    EXPECT_EQ(JsonLines("a\nb\n").dump(), R"(["a","b"])");
    EXPECT_EQ(JsonLines("a\n\nb").dump(), R"(["a","","b"])");
    EXPECT_EQ(JsonLines("").dump(), "[]");
}

} // namespace
