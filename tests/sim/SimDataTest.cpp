// Data-side helpers of the virtual reader: announced lengths, the BAC key
// taken from DG1, the air-time model, the identity record chunks.
#include "sim/AirTime.h"
#include "sim/DataSet.h"
#include "sim/IdCard.h"
#include "sim/ReaderCommands.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

namespace {

struct AnnounceCase {
    const char* file;
    std::size_t length;
    const char* expected;
};

const AnnounceCase kAnnounce[] = {
    {"6003010203", 200, "6081C8010203"},
    {"6003010203", 40000, "60829C40010203"},
    {"6003010203", 0x12345, "6083012345010203"},
    {"6081030A0B0C", 5, "60050A0B0C"},
    {"7582000201FF", 3, "750301FF"},
};

class AnnouncedLength : public ::testing::TestWithParam<AnnounceCase> {};

TEST_P(AnnouncedLength, ReplacesOnlyTheHeader)
{
    EXPECT_EQ(ToHex(WithAnnouncedLength(Hex(GetParam().file), GetParam().length)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnouncedLength, ::testing::ValuesIn(kAnnounce));

struct TotalCase {
    const char* lengths;
    std::size_t total;
    const char* expected;
};

const TotalCase kTotals[] = {
    {"010005060000", 3000, "0100050605AC"},   // fingerprint takes the rest
    {"010005060000", 100, "005E00000000"},    // shorter than the text
    {"010005060000", 6 + 3 * 65535, "FFFFFFFFFFFF"},
    {"010005060200", 6 + 256 + 1286, "010005060000"},
};

class AnnouncedTotal : public ::testing::TestWithParam<TotalCase> {};

TEST_P(AnnouncedTotal, LengthsAddUpToIt)
{
    const Bytes out = WithAnnouncedTotal(Hex(GetParam().lengths), GetParam().total);
    EXPECT_EQ(ToHex(out), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnouncedTotal, ::testing::ValuesIn(kTotals));

TEST(DataSet, BacKeyComesFromTheMrzOfDg1)
{
    const FileMap specimen = BuiltInSpecimen();
    EXPECT_EQ(MrzKeyFromDg1(specimen.at(0x0101)), "L898902C3674081221204159");
    const std::string td1 = "I<UTOD231458907<<<<<<<<<<<<<<<"
                            "7408122F1204159UTO<<<<<<<<<<<6"
                            "ERIKSSON<<ANNA<MARIA<<<<<<<<<<";
    Bytes dg1 = {0x61, 0x5D, 0x5F, 0x1F, 0x5A};
    dg1.insert(dg1.end(), td1.begin(), td1.end());
    EXPECT_EQ(MrzKeyFromDg1(dg1), "D23145890774081221204159");
    EXPECT_EQ(MrzKeyFromDg1(Hex("61035F1F00")), "");
    EXPECT_EQ(MrzKeyFromDg1(Hex("61055F1F58")), "");           // length beyond the file
}

TEST(AirTime, FollowsTheFrameModel)
{
    EXPECT_EQ(AirTimeNs(5, 2, 0), 0);
    // (5 + 2 + 8) bytes x 10 bits at 106 kbit/s, plus 250 us.
    EXPECT_EQ(AirTimeNs(5, 2, 106), 150 * 1000000LL / 106 + 250000);
    EXPECT_EQ(AirTimeNs(19, 244, 848), 2710 * 1000000LL / 848 + 250000);
    EXPECT_GT(AirTimeNs(19, 244, 106), 8 * (AirTimeNs(19, 244, 848) - 250000));
}

// An APDU longer than a frame's 253 bytes of information goes as chained
// 256-byte I-blocks, each but the last answered by a 4-byte R(ACK) and a
// turnaround; what fits one frame each way costs as before.
TEST(AirTime, ChainsWhatExceedsOneFrame)
{
    struct Case {
        std::size_t command, response;
        long long bytesOnAir;   // data and framing
        int turnarounds;
    } cases[] = {
        {253, 253, 253 + 253 + 2 * 4, 1},
        {254, 2, 254 + 2 + (3 + 1) * 4, 2},
        {23, 19427, 23 + 19427 + (1 + 77 + 76) * 4, 77},
        {65535, 2, 65535 + 2 + (260 + 1 + 259) * 4, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(AirTimeNs(c.command, c.response, 424), c.bytesOnAir * 10 * 1000000LL / 424 + c.turnarounds * 250000LL);
    }
}

TEST(IdentityRecordChunks, FollowOffsetsAndEnd)
{
    const Bytes record = Hex("0102030405");
    EXPECT_EQ(ToHex(IdentityRecordChunk(record, 0, 2, false)), "01029000");
    EXPECT_EQ(ToHex(IdentityRecordChunk(record, 4, 2, false)), "059000");
    EXPECT_EQ(ToHex(IdentityRecordChunk(record, 5, 2, false)), "6B00");
    EXPECT_EQ(ToHex(IdentityRecordChunk(record, 0, 2, true)), "9000");
}

}  // namespace
