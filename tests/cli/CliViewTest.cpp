// What a card's bytes can do to the operator's terminal through kovalen-cli:
// control characters are printed as \xNN, text and line ends as they are.
#include "cli/CliView.h"
#include "cli/CliViewText.h"

#include "reader/ControlIds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(CliViewText, ControlCharactersAreEscaped)
{
    const struct {
        const char* name;
        std::string text;
        std::string printed;
    } cases[] = {
        {"plain text and blanks", "P<UTOERIKSSON<<ANNA 张三", "P<UTOERIKSSON<<ANNA 张三"},
        {"tab, CR and LF stay", "a\tb\r\nc\rd\n", "a\tb\r\nc\rd\n"},
        {"escape sequence", "\x1B]0;title\x07\x1B[2J", "\\x1B]0;title\\x07\\x1B[2J"},
        {"NUL, backspace and DEL", std::string("a\0b\x08\x7F", 5), "a\\x00b\\x08\\x7F"},
        {"C1 CSI in UTF-8", "x\xC2\x9B" "31m", "x\\xC2\\x9B31m"},
        {"U+00A0 is no control", "\xC2\xA0", "\xC2\xA0"},
        {"a lone C2 at the end", "\xC2", "\xC2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeControlCharacters(c.text), c.printed) << c.name;
}

std::string Printed(std::FILE* out)
{
    std::fflush(out);
    std::rewind(out);
    std::string text;
    char chunk[256];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, out)) > 0)
        text.append(chunk, got);
    return text;
}

// The log pane and the labelled controls both reach the terminal escaped.
TEST(CliView, CardTextReachesTheTerminalEscaped)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        CCliView view(out);
        view.AppendLog("Read EF.DG1 \x1B[2Jdone\r\n");
        view.SetItemText(IDC_DOCUMENT, "姓名: ANNA\x1B]2;x\x07\r\n号码: L898902C3");
        view.SetItemText(IDC_READER_DESC, "Reader\x1B[31m");
        view.PrintControls({{IDC_DOCUMENT, "document"}, {IDC_READER_DESC, "description"}});
    }
    EXPECT_EQ(Printed(out), "Read EF.DG1 \\x1B[2Jdone\n"
                            "document:\n姓名: ANNA\\x1B]2;x\\x07\n号码: L898902C3\n"
                            "description: Reader\\x1B[31m\n");
    std::fclose(out);
}

} // namespace
