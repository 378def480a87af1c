// The virtual PC/SC test card's answers, command by command, as the
// applet's public command description gives them, and where it is strict.
#include "sim/PcscTestCard.h"

#include "sim/AirTime.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

// Drives the test card object directly, without a reader: command bytes go into Process() and the
// answer is compared, status word included. The card keeps state between commands, namely the
// selection, the last Le, the received data and the waiting counter, so the order inside a session
// matters and each session starts with a new card and a power-on. Processing time is asked for
// separately, once the answer is known.
Bytes Hex(const char* text)
{
    Bytes bytes;
    EXPECT_TRUE(ParseHex(text, &bytes)) << text;
    return bytes;
}

// Counts up from 00 and starts again after FF, so Pattern(3) is 00 01 02 90 00 and byte 256 of a
// longer answer is 00 again.
Bytes Pattern(std::size_t count, std::uint16_t sw = 0x9000)
{
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    AppendStatus(&bytes, sw);
    return bytes;
}

struct Exchange {
    const char* command;
    Bytes answer;
};

struct Session {
    const char* name;
    PcscTestConfig config;
    std::vector<Exchange> exchanges;   // sent in this order after power-on
};

const char* kSelect = "00A4040009A0000000660301B401";

// For INS 20, 40 and B0, P1 and P2 state how many bytes the card returns: 0020000707 yields 7. An
// Le below that count gives 6700, as in 0020001008, which asks for 16 bytes with an Le of 8. INS
// 56 reports the last Le without replacing it, so asking twice gives 0100 both times.
const Session kSessions[] = {
    {"commands before the SELECT are unknown", {}, {{"00100000", Hex("6D00")}, {kSelect, Hex("9000")},
                                                    {"00100000", Hex("9000")}}},
    {"the older applet answers only its own AID", {1, false, 0},
     {{kSelect, Hex("6A82")}, {"00A4040009A0000000660301B301", Hex("9000")}, {"0020000303", Pattern(3)}}},
    {"case 2 and the last Le", {},
     {{kSelect, Hex("9000")}, {"0020000707", Pattern(7)}, {"0056000002", Hex("00079000")},
      {"0020010000", Pattern(256)}, {"0056000002", Hex("01009000")}, {"00560000", Hex("01009000")}}},
    {"case 2 asking more than its Le", {}, {{kSelect, Hex("9000")}, {"0020001010", Pattern(16)},
                                           {"0020001008", Hex("6700")}}},
    {"case 3 and the data received", {},
     {{kSelect, Hex("9000")}, {"0030000003000102", Hex("9000")}}},
    {"CLA, INS and malformed lengths", {},
     {{kSelect, Hex("9000")}, {"80100000", Hex("6E00")}, {"00520000", Hex("6D00")}, {"0030000005000102", Hex("6700")}}},
    {"case 4 with and without Le", {},
     {{kSelect, Hex("9000")}, {"0040000402000104", Pattern(4)}, {"0040000402000102", Hex("6700")}, {"0040000402AABB", Pattern(4)}}},
    {"extended case 2 and case 3", {},
     {{kSelect, Hex("9000")}, {"00B0014200014200", Hex("6700")}, {"00B00142000142", Pattern(0x142)},
      {"00560000", Hex("01429000")}, {"00D0000000000300010200", Hex("6700")}, {"00D00000000003000102", Hex("9000")},
      {"00540000", Hex("00039000")}}},
    {"a card of short lengths only", {2, true, 0},
     {{kSelect, Hex("9000")}, {"00B00142000142", Hex("6700")}, {"00D00000000003000102", Hex("6700")},
      {"0020000202", Pattern(2)}}},
    {"the waiting counter", {}, {{kSelect, Hex("9000")}, {"005000FF", Hex("9000")}, {"00110000", Hex("9000")}}},
};

class PcscTestCardAnswers : public ::testing::TestWithParam<Session> {};

TEST_P(PcscTestCardAnswers, FollowTheAppletsDescription)
{
    CPcscTestCard card(GetParam().config);
    card.PowerOn();
    for (const Exchange& exchange : GetParam().exchanges)
        EXPECT_EQ(ToHex(card.Process(Hex(exchange.command))), ToHex(exchange.answer)) << exchange.command;
}

INSTANTIATE_TEST_SUITE_P(Sessions, PcscTestCardAnswers, ::testing::ValuesIn(kSessions), RowName());

TEST(PcscTestCard, ReportsTheDataItReceivedInItsBuffer)
{
    CPcscTestCard card({});
    card.PowerOn();
    card.Process(Hex(kSelect));
    card.Process(Hex("0030000003000102"));
    const Bytes in = card.Process(Hex("0051000000"));
    // 256 buffer bytes and the 2 of the status word.
    ASSERT_EQ(in.size(), 258u);
    EXPECT_EQ(Bytes(in.begin(), in.begin() + 4), Hex("00010200"));
    EXPECT_EQ(in[255], 3);   // the length received
    EXPECT_EQ(ToHex(Bytes(in.end() - 2, in.end())), "9000");
    // The 00 after the header marks an extended length, and 01 2C is 300, the number of bytes the
    // loop appends.
    Bytes extended = Hex("00D0000000012C");
    for (int i = 0; i < 300; ++i)
        extended.push_back(static_cast<std::uint8_t>(i));
    card.Process(extended);
    EXPECT_EQ(ToHex(card.Process(Hex("00540000"))), "012C9000");
    // An Le of 00 in a short command means 256, so only the first 256 of the 300 bytes come back.
    EXPECT_EQ(card.Process(Hex("00530000")), Pattern(256));
    // A power-on forgets the selection and the data.
    card.PowerOn();
    // 6D00 is also what an unselected card answers in the first session of the table.
    EXPECT_EQ(ToHex(card.Process(Hex("00540000"))), "6D00");
}

TEST(PcscTestCard, TakesItsTimeWhenSlowOrAskedToWait)
{
    PcscTestConfig slow;
    slow.slowUsPerByte = 10;
    CPcscTestCard card(slow);
    card.PowerOn();
    card.Process(Hex(kSelect));
    const Bytes command = Hex("0020001010");
    const Bytes answer = card.Process(command);
    // Both directions count: 5 command bytes and 18 answer bytes (16 and the status word) at 10
    // microseconds each make 230,000 ns.
    EXPECT_EQ(card.ProcessingNs(command, answer), 10'000LL * (5 + 18));
    CPcscTestCard waiting({});
    waiting.PowerOn();
    waiting.Process(Hex(kSelect));
    waiting.Process(Hex("00500102"));
    const Bytes late = Hex("00110000");
    // INS 50 set the counter to 0102, which is 258 steps of 10 ms, or 2.58 s. The next line shows
    // that an ordinary command on the same card takes no time.
    EXPECT_EQ(waiting.ProcessingNs(late, waiting.Process(late)), 0x102LL * 10'000'000);
    EXPECT_EQ(waiting.ProcessingNs(command, waiting.Process(command)), 0);
}

TEST(AirTime, TheSpeedCodesNameTheirRates)
{
    // Seen as two bit pairs, 5 is 01 01, A is 10 10 and F is 11 11. The code 7 is 01 11 and
    // expects 212, the rate of its 01 half.
    EXPECT_EQ(RateOfSpeedCode(0x0), 106);
    EXPECT_EQ(RateOfSpeedCode(0x5), 212);
    EXPECT_EQ(RateOfSpeedCode(0xA), 424);
    EXPECT_EQ(RateOfSpeedCode(0xF), 848);
    EXPECT_EQ(RateOfSpeedCode(0x7), 212);
    EXPECT_EQ(RateOfSpeedCode(0xFA), 424);   // the low nibble alone
}

} // namespace
