// Names beside numbers: PC/SC codes by their constant (the values from
// pcsc-lite's own header), status words by their ISO/IEC 7816-4 meaning,
// the read's own codes; and card names from an ATR list in the format of
// the one pcsc-tools installs.
#include "reader/AtrList.h"
#include "reader/StatusNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <utility>

namespace {

// Each code of the table named as its row says.
template <typename Code>
void ExpectNames(std::string (*nameOf)(Code), std::initializer_list<std::pair<Code, const char*>> rows)
{
    for (const auto& [code, text] : rows)
        EXPECT_EQ(nameOf(code), text) << std::hex << code;
}

TEST(StatusNames, CodesAndStatusWordsAreNamed)
{
    ExpectNames<long>(PcscCodeText, {
        {static_cast<long>(0x80100069), "0x80100069 (SCARD_W_REMOVED_CARD)"},
        {static_cast<long>(0x8010000C), "0x8010000C (SCARD_E_NO_SMARTCARD)"},
        {static_cast<long>(0x8010001D), "0x8010001D (SCARD_E_NO_SERVICE)"},
        {static_cast<long>(0x801000FF), "0x801000FF"},   // not a known code: the number alone
    });
    ExpectNames<unsigned>(StatusWordText, {
        {0x9000, "9000 (no further qualification)"},
        {0x6982, "6982 (security status not satisfied)"},
        {0x6A82, "6A82 (file or application not found)"},
        {0x63C2, "63C2 (verification failed, 2 tries left)"},
        {0x6110, "6110 (16 bytes still available)"},
        {0x6C00, "6C00 (wrong Le field; 256 bytes available)"},
        {0x6A99, "6A99 (wrong parameters P1-P2)"},   // by its SW1
        {0x9F10, "9F10"},
    });
    ExpectNames<long>(ResultCodeMeaning, {
        {0x1203, "PACE did not open the document and BAC was not to be tried"},
        {0x1100, "script file cannot be opened"},
        {0x6300, "verification failed"},
        {static_cast<long>(0x80100069), "SCARD_W_REMOVED_CARD"},
        {0x0001, ""},
    });
}

TEST(AtrList, NamesEveryEntryWhosePatternMatches)
{
    const std::string path = testing::TempDir() + "atr-list.txt";
    std::ofstream(path) << "# comment\n\n"
                           "3B 8F 80 01 80 4F 0C A0 00 00 03 06 .. .. .. .. .. .. .. ..\n"
                           "\tContactless storage card\n\tsecond line\n\n"
                           "3B 88 80 01 .. .. .. .. .. .. .. .. ..\n"
                           "\tSome travel document\n\n"
                           "3B 88 80 0[12] [0-9A-F ]*\n"
                           "\tAny 3B8880 card\n\n"
                           "3B 88 80 01 ((\n"
                           "\tA pattern this syntax cannot read\n";
    const struct {
        const char* atr;
        std::vector<std::string> names;
    } cases[] = {
        {"3B8F8001804F0CA000000306030001000000006A", {"Contactless storage card", "second line"}},
        {"3B888001000000000077817100", {"Some travel document", "Any 3B8880 card"}},
        {"3B888002AA", {"Any 3B8880 card"}},
        {"3B00", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NamesForAtr(path, c.atr), c.names) << c.atr;
    EXPECT_TRUE(NamesForAtr(path + ".missing", "3B888002AA").empty());
    std::remove(path.c_str());
}

} // namespace
