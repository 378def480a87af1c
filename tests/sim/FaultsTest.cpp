// Fault injection options, each doing what it says.
#include "tests/sim/SimTestData.h"
#include "tests/sim/TerminalSm.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Starts a virtual reader with fault options and checks that the answers change as those options
// say. Rows of the plain table send setup commands and then one command whose answer is compared
// as hex text. Rows of the protected table go through ProtectedClient, which runs BAC first and
// then wraps commands and opens answers with the session keys. Those keys carry a counter that
// must keep step with the card's, so a protected answer has to be opened before the next command
// is wrapped. The remaining tests cover bare status words, removal and reinsertion of the card,
// and the rate option.
struct PlainFault {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> setup;   // commands answered 9000 first
    const char* command;
    std::string expected;             // response, or its first bytes when prefixOnly
    bool prefixOnly;
};

// Puts a row's own options after the ones that select the passport card and its specimen data.
std::vector<std::string> Passport(std::vector<std::string> more)
{
    std::vector<std::string> args = {"--card", "passport", "--data", SpecimenDir()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The first 4 bytes of EF.COM as hex, without a status word: what an undisturbed 4-byte read must
// return.
std::string ComHead()
{
    const ByteVec com = SampleFile("passport/011E");
    return ToHex(ByteVec(com.begin(), com.begin() + 4));
}

// Announced lengths appear in the file's outer TLV header: 40000 is 9C40, giving 60 82 9C40, and
// 200 is C8, giving 61 81 C8. The sw-at option counts commands from 1, setup included, so 2 hits
// the read after the SELECT.
const PlainFault kPlainFaults[] = {
    {"sw_on_read_binary", Passport({"--sw", "00B0=6A82"}), {"00A4020C02011E"}, "00B0000004", "6A82", false},
    {"sw_on_reader_command", Passport({"--sw", "FFCA01=6F00"}), {}, "FFCA010000", "6F00", false},
    {"sw_repeatable_second_rule", Passport({"--sw", "00B0=6A82", "--sw", "00A4020C020101=6A88"}), {},
     "00A4020C020101", "6A88", false},
    {"sw_at_second_command", Passport({"--sw-at", "2=6700"}), {"00A4020C02011E"}, "00B0000004", "6700", false},
    {"sw_at_reader_command", Passport({"--sw-at", "1=6982"}), {}, "FFCA010000", "6982", false},
    {"empty_read", Passport({"--empty-read"}), {"00A4020C02011E"}, "00B0000004", "9000", false},
    {"announce_one_file", Passport({"--announce-length", "40000@011E"}), {"00A4020C02011E"}, "00B0000004",
     "60829C40", true},
    {"announce_leaves_other_files", Passport({"--announce-length", "40000@0101"}), {"00A4020C02011E"},
     "00B0000004", "", true},
    {"announce_every_file", Passport({"--announce-length", "200"}), {"00A4020C020101"}, "00B0000003", "6181C8",
     true},
    {"idcard_announce", {"--card", "idcard", "--announce-length", "3000"}, {}, "FFB1000000", "0100050605AC", true},
    {"idcard_empty_read", {"--card", "idcard", "--empty-read"}, {}, "FFB1000000", "9000", false},
    {"idcard_sw", {"--card", "idcard", "--sw", "FFB1=6A82"}, {}, "FFB1000000", "6A82", false},
};

class PlainFaults : public ::testing::TestWithParam<PlainFault> {};

// Setup commands must all succeed first, otherwise the last answer would say nothing about the
// fault.
TEST_P(PlainFaults, AnswerAsTheOptionSays)
{
    const PlainFault& c = GetParam();
    CVirtualReader reader(c.args);
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    for (const std::string& command : c.setup)
        ASSERT_EQ(client.Transmit(command), "9000") << command;
    const std::string response = client.Transmit(c.command);
    // A row with no expected text is compared with the file's real first bytes, which shows that a
    // fault aimed at another file leaves this one alone.
    const std::string expected = c.expected.empty() ? ComHead() : c.expected;
    if (c.prefixOnly)
        EXPECT_EQ(response.substr(0, expected.size()), expected);
    else
        EXPECT_EQ(response, expected);
}

INSTANTIATE_TEST_SUITE_P(Options, PlainFaults, ::testing::ValuesIn(kPlainFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A client on the reader with BAC done on the specimen (the test's fixed
// random numbers): commands go out protected, answers come back opened.
struct ProtectedClient {
    // BAC runs while the members are being initialized: it sends through client and fills keys, so
    // both must be declared before bac. Callers check bac before sending anything protected.
    explicit ProtectedClient(const CVirtualReader& reader)
        : client(reader.ReaderName()), bac(Authenticate(&client, SpecimenKey(), TestRndIfd(), TestKIfd(), &keys))
    {
    }
    // Wraps and sends, which moves the counter, but returns the answer unopened for tests that
    // look at its raw bytes.
    ByteVec Send(const char* plainHex) { return client.Transmit(WrapCommand(&keys, Hex(plainHex))); }
    // Unwrapping moves the counter a second time, ready for the next command.
    OpenedResponse Open(const char* plainHex) { return UnwrapResponse(&keys, Send(plainHex)); }

    CPcscClient client;
    TerminalKeys keys;
    unsigned bac;   // the status word BAC ended with
};

// After BAC on the specimen: a protected SELECT of EF.COM, then a protected
// READ BINARY of 4 bytes, each opened by the terminal.
struct ProtectedFault {
    const char* name;
    std::vector<std::string> args;
    bool selectMacOk;
    bool readMacOk;
    // The status inside the protected answer (DO99), which the MAC covers. It can differ from
    // readTrailer: with protected-9000 a 6A82 stands here while the bare trailer says 9000.
    unsigned readSw99;
    bool readHasData;
    unsigned readTrailer;
};

// The corrupt-mac option counts protected answers, so 1 spoils the SELECT and 2 the READ BINARY. A
// good read after a spoilt SELECT shows that only the MAC was changed and the counters still
// agree.
const ProtectedFault kProtectedFaults[] = {
    {"corrupt_first_mac", {"--corrupt-mac", "1"}, false, true, 0x9000, true, 0x9000},
    {"corrupt_second_mac", {"--corrupt-mac", "2"}, true, false, 0x9000, true, 0x9000},
    {"sw_matches_plain_form", {"--sw", "00B0000004=6A82", "--sm-errors", "protected-9000"}, true, true,
     0x6A82, false, 0x9000},
    {"sw_as_protected_status", {"--sw", "00B0=6282", "--sm-errors", "protected"}, true, true, 0x6282, false,
     0x6282},
    // SELECT of the application, GET CHALLENGE, MUTUAL AUTHENTICATE, SELECT, READ BINARY.
    {"sw_at_protected_read", {"--sw-at", "5=6982"}, true, true, 0x6982, false, 0x6982},
    {"sw_at_protected_read_in_9000", {"--sw-at", "5=6A82", "--sm-errors", "protected-9000"}, true, true, 0x6A82,
     false, 0x9000},
    {"empty_read_has_no_do87", {"--empty-read"}, true, true, 0x9000, false, 0x9000},
};

class ProtectedFaults : public ::testing::TestWithParam<ProtectedFault> {};

TEST_P(ProtectedFaults, AnswerAsTheOptionSays)
{
    const ProtectedFault& c = GetParam();
    CVirtualReader reader(Passport(c.args));
    ASSERT_TRUE(reader.Ok());
    ProtectedClient session(reader);
    ASSERT_EQ(session.bac, 0x9000u);
    EXPECT_EQ(session.Open("00A4020C02011E").macOk, c.selectMacOk);
    // Sent and opened in two steps, because the trailer has to be read from the raw answer.
    const ByteVec read = session.Send("00B0000004");
    EXPECT_EQ(StatusWord(read), c.readTrailer);
    const OpenedResponse opened = UnwrapResponse(&session.keys, read);
    EXPECT_EQ(opened.macOk, c.readMacOk);
    EXPECT_EQ(opened.sw99, c.readSw99);
    EXPECT_EQ(opened.hasData, c.readHasData);
    if (c.readHasData) {
        EXPECT_EQ(ToHex(opened.data), ComHead());
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ProtectedFaults, ::testing::ValuesIn(kProtectedFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The rule is written in the plain form of the command, yet it has to match the SELECT that
// arrives protected.
TEST(Faults, PlainSwRuleAnswersAProtectedCommandWithTheBareStatus)
{
    CVirtualReader reader(Passport({"--sw", "00A4020C020101=6A82", "--sm-errors", "plain"}));
    ASSERT_TRUE(reader.Ok());
    ProtectedClient session(reader);
    ASSERT_EQ(session.bac, 0x9000u);
    // The whole answer is two bytes, with no DO99 and no MAC, so there is nothing to open.
    EXPECT_EQ(session.Send("00A4020C020101"), Hex("6A82"));
    // The counters moved once on both sides: the session goes on.
    EXPECT_TRUE(session.Open("00A4020C02011E").macOk);
}

// Bounded waits for the card to leave or come back; not a timing claim.
constexpr auto kPresenceLimit = std::chrono::seconds(10);

// The reader command FFCA counts as one of the two answered commands, so the third one finds no
// card.
TEST(Faults, RemoveAfterAnswersNCommandsThenTheCardIsGone)
{
    CVirtualReader reader(Passport({"--remove-after", "2"}));
    ASSERT_TRUE(reader.Ok());
    {
        // The inner scope closes the connection before the wait for the card to be gone.
        CPcscClient client(reader.ReaderName());
        EXPECT_EQ(client.Transmit("00A4020C02011E"), "9000");
        EXPECT_EQ(client.Transmit("FFCA010000").substr(0, 4), "A000");
        const ByteVec third = client.Transmit(Hex("00B0000004"));
        // Removal may show as a PC/SC error or as an answer too short for a status word; either
        // counts as no answer.
        EXPECT_TRUE(client.Status() != SCARD_S_SUCCESS || third.size() < 2)
            << "a removed card must not answer: " << ToHex(third);
    }
    EXPECT_TRUE(WaitForCardPresence(reader.ReaderName(), false, kPresenceLimit));
}

TEST(Faults, ReinsertedCardComesBackFreshlyPowered)
{
    // Three answers are just enough for BAC, and the card then stays away for 2000 ms.
    CVirtualReader reader(Passport({"--remove-after", "3", "--reinsert-after-ms", "2000"}));
    ASSERT_TRUE(reader.Ok());
    {
        // SELECT, GET CHALLENGE, MUTUAL AUTHENTICATE are answered; the
        // first protected command is lost with the card.
        ProtectedClient session(reader);
        ASSERT_EQ(session.bac, 0x9000u);
        const ByteVec lost = session.Send("00A4020C02011E");
        EXPECT_TRUE(session.client.Status() != SCARD_S_SUCCESS || lost.size() < 2);
    }
    // Absence is awaited first; otherwise the wait for presence could be met by the card that has
    // not left yet.
    ASSERT_TRUE(WaitForCardPresence(reader.ReaderName(), false, kPresenceLimit));
    ASSERT_TRUE(WaitForCardPresence(reader.ReaderName(), true, kPresenceLimit));
    CPcscClient again(reader.ReaderName());
    ASSERT_TRUE(again.Connected());
    // No BAC since power-on: plain reads work again, and the card stays.
    EXPECT_EQ(again.Transmit("00A4020C02011E"), "9000");
    // With the SELECT this makes six commands, twice the limit of 3, so a second removal would
    // show here.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(again.Transmit("00B0000004"), ComHead() + "9000");
}

// Checks only that BAC and a protected SELECT still succeed with the rate set; no time is
// measured.
TEST(Faults, RateStillAnswersEveryCommand)
{
    CVirtualReader reader(Passport({"--rate", "106"}));
    ASSERT_TRUE(reader.Ok());
    ProtectedClient session(reader);
    ASSERT_EQ(session.bac, 0x9000u);
    EXPECT_TRUE(session.Open("00A4020C02011E").macOk);
}

}  // namespace
