// The reader's own commands and the ATR, for every card the reader can hold.
#include "tests/support/PcscClient.h"
#include "tests/support/CaseNames.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// Starts a virtual reader with chosen arguments, connects a client to it by name and checks what
// the reader itself answers to commands of class FF. The card table covers the ATR, the card
// information and the ATS; further tests write the reader's parameters and read them back, send
// malformed commands and fetch the description. The last test reads the exchange log, which is
// complete only once client and reader are gone.
struct CardCase {
    const char* name;
    std::vector<std::string> args;
    const char* atr;          // as pcscd reports it
    const char* typeCode;     // first two bytes of the card-information reply
    // False means that the ATS request must be answered with exactly 6A81.
    bool hasAts;
};


// The ATR strings are split around the card name, whose last two bytes equal the type code in the
// rows that have a name. The final byte is the XOR of everything after 3B, so it must change with
// the name: 0001 gives 6A and 0002 gives 69.
const CardCase kCards[] = {
    {"passport A", {"--card", "passport"}, "3B8F8001804F0CA000000306" "03A000" "00000000" "CB", "A000", true},
    {"passport B", {"--card", "passport", "--type-b"}, "3B8F8001804F0CA000000306" "07B000" "00000000" "DF", "B000", true},
    {"identity card", {"--card", "idcard"}, "3B8F8001804F0CA000000306" "07B100" "00000000" "DE", "B100", true},
    {"cpu card", {"--card", "cpu"}, "3B8F8001804F0CA000000306" "03A000" "00000000" "CB", "A000", true},
    {"MIFARE S50", {"--card", "s50"}, "3B8F8001804F0CA000000306" "030001" "00000000" "6A", "0001", false},
    {"MIFARE S70", {"--card", "s70"}, "3B8F8001804F0CA000000306" "030002" "00000000" "69", "0002", false},
    {"Ultralight", {"--card", "ultralight"}, "3B8F8001804F0CA000000306" "030003" "00000000" "68", "0003", false},
    {"no card name", {"--card", "passport", "--no-pcsc-atr"}, "3B80800101", "A000", true},
};

class ReaderCards : public ::testing::TestWithParam<CardCase> {};

TEST_P(ReaderCards, AtrCardInformationAndAts)
{
    const CardCase& c = GetParam();
    CVirtualReader reader(c.args);
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(ToHex(client.Atr()), c.atr);

    const std::string info = client.Transmit("FFCA010000");
    EXPECT_EQ(info.substr(0, 4), c.typeCode);
    // Type code and status word fill 8 hex digits, so a longer reply proves that more card data
    // follows.
    EXPECT_GT(info.size(), 8u);
    EXPECT_EQ(info.substr(info.size() - 4), "9000");

    const std::string ats = client.Transmit("FFCA020000");
    if (c.hasAts) {
        EXPECT_GT(ats.size(), 4u);
        EXPECT_EQ(ats.substr(ats.size() - 4), "9000");
    } else {
        EXPECT_EQ(ats, "6A81");
    }
}

INSTANTIATE_TEST_SUITE_P(All, ReaderCards, ::testing::ValuesIn(kCards), RowName());

TEST(ReaderCommands, ParametersAreKeptWhileRunningAndTheRegisterVersionStays)
{
    CVirtualReader reader({"--card", "s50", "--sysparams", "0001000A000350A8", "--rfparams",
                           "88000001020304050000000607080910"});
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    EXPECT_EQ(client.Transmit("FF00050000"), "0001000A000350A89000");
    EXPECT_EQ(client.Transmit("FF00051000"), "880000010203040500000006070809109000");

    // P2 picks the block and the direction: 00 reads and 01 writes the 8 system bytes, 10 reads
    // and 11 writes the 16 RF bytes. The byte before the data is its length, 08 here and 10 (16)
    // for the RF block.
    EXPECT_EQ(client.Transmit("FF00050108" "0001000B000351A8"), "9000");
    EXPECT_EQ(client.Transmit("FF00050000"), "0001000B000351A89000");
    // The terminal writes 00 where the version stands; the chip keeps its own.
    EXPECT_EQ(client.Transmit("FF000511100000000103050709000000020406080A"), "9000");
    // The first byte is still 88 although 00 was written; the other 15 bytes are the new ones.
    EXPECT_EQ(client.Transmit("FF00051000"), "880000010305070900000002040608" "0A" "9000");
}

TEST(ReaderCommands, MalformedWritesAreRefusedAndChangeNothing)
{
    CVirtualReader reader({"--card", "s50"});
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    // Both blocks are read before the bad commands, since a refused write could still have altered
    // part of one; the comparison at the end would show it.
    const std::string sys = client.Transmit("FF00050000");
    const std::string rf = client.Transmit("FF00051000");
    struct {
        const char* command;
        const char* reply;
    } const cases[] = {
        {"FF0005010700010000000000", "6700"},           // Lc 7
        {"FF000501080001000000", "6700"},               // fewer bytes than Lc
        {"FF00051110000000", "6700"},
        {"FF00057700", "6A86"},
        {"FF99000000", "6D00"},
        {"FFB1000000", "6A81"},                         // no identity module card
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(client.Transmit(c.command), c.reply);
    }
    EXPECT_EQ(client.Transmit("FF00050000"), sys);
    EXPECT_EQ(client.Transmit("FF00051000"), rf);
}

TEST(ReaderCommands, DescriptionIsUtf8EndingInAZeroByte)
{
    const std::string text = "测试读写器 KV-1";
    CVirtualReader reader({"--card", "s50", "--reader-desc", text});
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    const ByteVec reply = client.Transmit(Hex("FF00F10000"));
    ByteVec expected(text.begin(), text.end());
    // The terminating zero belongs to the data and comes before the status word 9000.
    expected.insert(expected.end(), {0x00, 0x90, 0x00});
    EXPECT_EQ(reply, expected);
}

}  // namespace

namespace {

TEST(ExchangeLog, RecordsEachCommandWithItsResponseAndTheControls)
{
    char path[] = "/tmp/kovalen-exchange-XXXXXX";
    // mkstemp creates the file under a unique name; only the name is needed, so the descriptor is
    // closed at once.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The inner block destroys the client and then the reader before the log is opened for
        // reading.
        CVirtualReader reader({"--card", "s50", "--exchange-log", path});
        ASSERT_TRUE(reader.Ok());
        CPcscClient client(reader.ReaderName());
        ASSERT_EQ(client.Transmit("FFCA010000").substr(0, 4), "0001");
        ASSERT_EQ(client.Transmit("00A4040000"), "6D00");
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Removed before the checks, because a failing ASSERT below would return and leave the file
    // behind.
    std::remove(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("# card inserted", 0), 0u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# atr 3B8F8001804F0CA000000306" "030001" "00000000" "6A"),
              lines.end());
    const auto info = std::find(lines.begin(), lines.end(), "> FFCA010000");
    ASSERT_NE(info, lines.end());
    // Keeps info[1] to info[3] inside the vector. The four lines must be adjacent: each command,
    // then its own response.
    ASSERT_LT(info + 3, lines.end());
    // rfind with position 0 tests the start of the line only, as the rest of the card information
    // is not fixed here.
    EXPECT_EQ(info[1].rfind("< 0001", 0), 0u);
    EXPECT_EQ(info[2], "> 00A4040000");
    EXPECT_EQ(info[3], "< 6D00");
}

}  // namespace
