// What a card's bytes can do to the operator's terminal through kovalen-cli:
// control characters are printed as \xNN, text and line ends as they are.
#include "cli/CliView.h"
#include "cli/CliViewText.h"

#include "reader/ControlIds.h"
#include "reader/DocumentFields.h"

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
        {"8-bit CSI outside UTF-8", "x\x9B" "31m\x85", "x\\x9B31m\\x85"},
        {"Chinese text, continuation bytes 80 to 9F", "姓名 张三 郑", "姓名 张三 郑"},
        {"a cut Chinese character, then CSI", "\xE5\x9B", "\xE5\\x9B"},
        {"overlong C1 form", "\xE0\x82\x9B", "\xE0\\x82\\x9B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeControlCharacters(c.text), c.printed) << c.name;
    // A value of card data keeps no line break of its own.
    EXPECT_EQ(EscapeCardValue("ANNA\r\nverdict: genuine\n\t张"), "ANNA\\x0D\\x0Averdict: genuine\\x0A\t张");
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

// The document is printed from its fields: a line break in card data is
// escaped inside its value and cannot print a line of ours.
TEST(CliView, TheDocumentIsPrintedFromItsFields)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        CCliView view(out);
        ShowDocument(view, {{"姓名", "ANNA\r\nverdict: genuine"}, {"国籍", "UTO\xC2\x9B"}, {"", "P<UTO\n"}});
        view.PrintDocument("document");
        ShowDocument(view, {{"", "居民身份证"}});
        view.PrintDocument("document");
        view.SetItemText(IDC_DOCUMENT, "set\r\nelsewhere");
        view.PrintDocument("document");
    }
    EXPECT_EQ(Printed(out), "document:\n姓名: ANNA\\x0D\\x0Averdict: genuine\n国籍: UTO\\xC2\\x9B\nP<UTO\\x0A\n"
                            "document: 居民身份证\n"
                            "document:\nset\nelsewhere\n");
    std::fclose(out);
}

} // namespace
