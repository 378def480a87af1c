// The ATS decode against answers to select whose fields ISO/IEC 14443-4
// spells out: a MIFARE DESFire EV1's published ATS, a bare one, and ones cut short.
#include "reader/AtsDecode.h"

#include <gtest/gtest.h>

namespace {

// Takes the vector by value so that a test can pass a braced list of bytes, the empty one
// included.
std::vector<std::string> Decode(std::vector<unsigned char> ats)
{
    return DecodeAts(ats.data(), ats.size());
}

// T0 = 75 splits into 7, the three interface bytes present, and 5, the frame size code for 64
// bytes. FWI 8 gives 4096 / 13.56 MHz times 2 to the 8th, which is 77.3 ms.
TEST(AtsDecode, NamesEveryFieldOfAFullAts)
{
    // DESFire EV1: 06 75 77 81 02 80.
    const std::vector<std::string> lines = Decode({0x06, 0x75, 0x77, 0x81, 0x02, 0x80});
    const std::vector<std::string> expected = {
        "ATS: 06 75 77 81 02 80",
        "TL = 06: 6 bytes",
        "T0 = 75: FSCI 5, frames up to 64 bytes; TA present, TB present, TC present",
        "TA = 77: card to reader: 106, 212, 424, 848 kbit/s; reader to card: 106, 212, 424, 848 kbit/s; "
        "different rates allowed",
        "TB = 81: FWI 8 (frame waiting time 77.3 ms), SFGI 1",
        "TC = 02: CID supported, NAD not supported",
        "historical bytes: 80 \".\"",
    };
    EXPECT_EQ(lines, expected);
}

TEST(AtsDecode, AnAtsWithoutInterfaceBytesHasTheDefaults)
{
    const std::vector<std::string> lines = Decode({0x02, 0x08});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "T0 = 08: FSCI 8, frames up to 256 bytes; TA absent, TB absent, TC absent");
    EXPECT_EQ(lines[3], "no historical bytes");
}

// TL promises 6 bytes and 3 came. T0 announces TA, TB and TC, but the data ends after TA, so the
// decode stops at TB and says nothing of TC.
TEST(AtsDecode, AShortAtsIsDecodedAsFarAsItGoes)
{
    const std::vector<std::string> lines = Decode({0x06, 0x75, 0x77});
    EXPECT_EQ(lines[1], "TL = 06: 6 bytes (3 received)");
    EXPECT_EQ(lines.back(), "TB missing");
    EXPECT_EQ(Decode({}).back(), "empty");
}

} // namespace
