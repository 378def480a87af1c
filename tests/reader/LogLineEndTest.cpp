// The log pane's line-end rule, over the texts the handlers append.
#include "platform/LogText.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

// The text handed to the log pane and the exact text that must come out; name labels the row.
struct LineEndCase {
    const char* name;
    const char* text;   // nullptr: a null text
    const char* expected;
};

const LineEndCase kCases[] = {
    {"plain text gets CR LF", "abc", "abc\r\n"},
    {"final CR LF is kept alone", "abc\r\n", "abc\r\n"},
    {"leading CR LF is not the end", "\r\nInfor: 01", "\r\nInfor: 01\r\n"},
    {"two lines get an empty line", "a\r\nb\r\n", "a\r\nb\r\n\r\n"},
    {"CR LF inside gets one more", "x\r\ny", "x\r\ny\r\n"},
    {"empty text is an empty line", "", "\r\n"},
    {"null text counts as empty", nullptr, "\r\n"},
    {"CR LF alone is one line break", "\r\n", "\r\n"},
    {"LF alone is not CR LF", "SAM在线 Error!\n", "SAM在线 Error!\n\r\n"},
    {"CR alone is not CR LF", "abc\r", "abc\r\r\n"},
    {"blank before CR LF stays", "SCardTransmit Error 0x16 \r\n", "SCardTransmit Error 0x16 \r\n"},
};

class LogLineEnd : public ::testing::TestWithParam<LineEndCase> {};

// Only the first CR LF counts, and only if it closes the text. In "a\r\nb\r\n" the first one
// stands at index 1, not at the end, so another is added although the text already ends in CR LF;
// "abc\r\n" stays as it is.
TEST_P(LogLineEnd, AppendsCrLfUnlessTheFirstOneEndsTheText)
{
    EXPECT_EQ(ApplyLogLineEnd(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, LogLineEnd, ::testing::ValuesIn(kCases), RowName());

} // namespace
