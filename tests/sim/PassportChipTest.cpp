// The travel document's chip: plain access before BAC, BAC refusals, whole
// files under secure messaging, and broken or refused protected commands.
#include "tests/sim/SimTestData.h"
#include "tests/sim/TerminalSm.h"

#include <gtest/gtest.h>

namespace {

// Reads a whole file under secure messaging in chunks of 223 bytes.
ByteVec ReadProtected(CPcscClient* client, TerminalKeys* keys, unsigned fid)
{
    const ByteVec select = {0x00, 0xA4, 0x02, 0x0C, 0x02, static_cast<unsigned char>(fid >> 8),
                            static_cast<unsigned char>(fid)};
    const OpenedResponse selected = UnwrapResponse(keys, client->Transmit(WrapCommand(keys, select)));
    if (!selected.macOk || selected.sw99 != 0x9000)
        return {};
    ByteVec file;
    std::size_t total = 4;
    while (file.size() < total) {
        const std::size_t count = std::min<std::size_t>(223, total - file.size());
        const ByteVec read = {0x00, 0xB0, static_cast<unsigned char>(file.size() >> 8),
                              static_cast<unsigned char>(file.size()), static_cast<unsigned char>(count)};
        const OpenedResponse r = UnwrapResponse(keys, client->Transmit(WrapCommand(keys, read)));
        if (!r.macOk || r.sw99 != 0x9000 || r.data.empty())
            return {};
        file.insert(file.end(), r.data.begin(), r.data.end());
        if (total == 4) {
            const std::size_t header = file[1] == 0x82 ? 4 : file[1] == 0x81 ? 3 : 2;
            const std::size_t value = file[1] == 0x82 ? (file[2] << 8 | file[3]) : file[1] == 0x81 ? file[2] : file[1];
            total = header + value;
        }
    }
    return file;
}

// The specimen passport in the virtual reader, our client connected to it.
struct Specimen {
    CVirtualReader reader;
    CPcscClient client;
    TerminalKeys keys;

    explicit Specimen(const std::vector<std::string>& more = {}) : reader(Args(more)), client(reader.ReaderName()) {}
    // BAC with the specimen's key; the status word of MUTUAL AUTHENTICATE.
    unsigned Bac() { return Authenticate(&client, SpecimenKey(), TestRndIfd(), TestKIfd(), &keys); }

    static std::vector<std::string> Args(const std::vector<std::string>& more)
    {
        std::vector<std::string> args = {"--card", "passport", "--data", SpecimenDir()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST(PassportChip, EveryFileOfTheSpecimenReadsUnderSecureMessaging)
{
    Specimen chip;
    ASSERT_TRUE(chip.reader.Ok());
    ASSERT_EQ(chip.Bac(), 0x9000u);
    const struct {
        unsigned fid;
        const char* file;
    } files[] = {{0x011E, "011E"}, {0x0101, "0101"}, {0x0102, "0102"}, {0x010B, "010B"},
                 {0x010C, "010C"}, {0x010F, "010F"}, {0x011D, "011D"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const ByteVec expected = SampleFile(std::string("passport/") + f.file);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadProtected(&chip.client, &chip.keys, f.fid), expected);
    }
}

TEST(PassportChip, PlainReadsWorkUntilBacAndAreRefusedAfterIt)
{
    Specimen chip;
    ASSERT_TRUE(chip.reader.Ok());
    const ByteVec com = SampleFile("passport/011E");
    EXPECT_EQ(chip.client.Transmit("00A4020C02011E"), "9000");
    EXPECT_EQ(chip.client.Transmit("00B0000004"), ToHex(ByteVec(com.begin(), com.begin() + 4)) + "9000");
    EXPECT_EQ(chip.client.Transmit("00A4020C020104"), "6A82");     // DG3 is not in the set

    ASSERT_EQ(chip.Bac(), 0x9000u);
    EXPECT_EQ(chip.client.Transmit("00A4020C02011E"), "6982");
    EXPECT_EQ(chip.client.Transmit("00B0000004"), "6982");
    // The plain command also ended the secure channel.
    const ByteVec protectedSelect = WrapCommand(&chip.keys, Hex("00A4020C02011E"));
    EXPECT_EQ(chip.client.Transmit(protectedSelect), Hex("6988"));
}

// Doc 9303-11: a plain command during secure messaging ends the session and
// is then treated as plain, so EF.CardAccess (which needs no access rights)
// is answered, while the data groups stay closed until access control runs again.
TEST(PassportChip, APlainCommandEndsTheSessionAndEfCardAccessStaysReadable)
{
    Specimen chip({"--pace", "both"});
    ASSERT_TRUE(chip.reader.Ok());
    ASSERT_EQ(chip.Bac(), 0x9000u);
    EXPECT_EQ(chip.client.Transmit("00A4020C02011C"), "9000");
    const std::string head = chip.client.Transmit("00B0000002");
    EXPECT_EQ(head.substr(0, 2), "31") << head;
    EXPECT_EQ(head.substr(head.size() - 4), "9000") << head;
    EXPECT_EQ(chip.client.Transmit(WrapCommand(&chip.keys, Hex("00A4020C02011E"))), Hex("6988"));
    EXPECT_EQ(chip.client.Transmit("00A4020C02011E"), "6982");
}

TEST(PassportChip, PlainReadBinaryAtAndNearTheEndOfAFile)
{
    Specimen chip;
    ASSERT_TRUE(chip.reader.Ok());
    const ByteVec dg1 = SampleFile("passport/0101");   // 93 bytes
    ASSERT_EQ(dg1.size(), 93u);
    EXPECT_EQ(chip.client.Transmit("00B0000004"), "6986");    // nothing selected yet
    ASSERT_EQ(chip.client.Transmit("00A4020C020101"), "9000");
    EXPECT_EQ(chip.client.Transmit("00B0005A10"), ToHex(ByteVec(dg1.begin() + 90, dg1.end())) + "6282");
    EXPECT_EQ(chip.client.Transmit("00B0005D01"), "6B00");
    EXPECT_EQ(chip.client.Transmit("00B0800001"), "6A86");    // short file identifiers not offered
}

// Extended lengths only on a chip that offers them in EF.ATR/INFO.
TEST(PassportChip, ExtendedReadBinaryOnlyWhereEfAtrInfoOffersIt)
{
    const ByteVec dg1 = SampleFile("passport/0101");   // 93 bytes
    const std::string whole = ToHex(dg1);
    const std::string atrInfo = "4703000040" "7F660A020300FFFF0203010000";
    struct Step {
        const char* command;
        std::string response;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<Step> steps;
    } cases[] = {
        {"today's chip", {}, {{"00A4020C022F01", "6A82"}, {"00A4020C020101", "9000"}, {"00B00000000000", "6700"}}},
        {"--extended-length",
         {"--extended-length"},
         {{"00A4020C022F01", "9000"},
          {"00B0000000", atrInfo + "6282"},
          {"00A4020C020101", "9000"},
          {"00B00000000000", whole + "6282"},
          {"00B0000000005D", whole + "9000"},
          {"00B0000000005E", whole + "6282"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Specimen chip(c.args);
        ASSERT_TRUE(chip.reader.Ok());
        for (const Step& step : c.steps)
            EXPECT_EQ(chip.client.Transmit(step.command), step.response) << step.command;
    }
}

TEST(PassportChip, WrongKeyOrMissingChallengeFailsMutualAuthenticate)
{
    Specimen chip;
    ASSERT_TRUE(chip.reader.Ok());
    EXPECT_EQ(Authenticate(&chip.client, "L898902C<369080619406236", TestRndIfd(), TestKIfd(), &chip.keys), 0x6300u);
    // One attempt per challenge: without a fresh GET CHALLENGE the chip refuses.
    EXPECT_EQ(chip.client.Transmit("0082000028" + std::string(80, '0') + "28"), "6985");
    EXPECT_EQ(chip.Bac(), 0x9000u);
}

TEST(PassportChip, ABrokenCommandMacEndsTheSecureChannel)
{
    Specimen chip;
    ASSERT_TRUE(chip.reader.Ok());
    ASSERT_EQ(chip.Bac(), 0x9000u);
    ByteVec select = WrapCommand(&chip.keys, Hex("00A4020C02011E"));
    select[select.size() - 2] ^= 0x01;                    // last MAC byte
    EXPECT_EQ(chip.client.Transmit(select), Hex("6988"));
    UnwrapResponse(&chip.keys, {});                       // keep the terminal counter in step
    EXPECT_EQ(chip.client.Transmit(WrapCommand(&chip.keys, Hex("00A4020C02011E"))), Hex("6988"));
}

struct ErrorFormCase {
    const char* form;
    bool protectedResponse;
    unsigned trailer;
};

const ErrorFormCase kErrorForms[] = {
    {"protected", true, 0x6A82},
    {"protected-9000", true, 0x9000},
    {"plain", false, 0x6A82},
};

class MissingFileUnderSm : public ::testing::TestWithParam<ErrorFormCase> {};

TEST_P(MissingFileUnderSm, AnswersInTheChosenForm)
{
    const ErrorFormCase& c = GetParam();
    Specimen chip({"--sm-errors", c.form});
    ASSERT_TRUE(chip.reader.Ok());
    ASSERT_EQ(chip.Bac(), 0x9000u);
    const ByteVec response = chip.client.Transmit(WrapCommand(&chip.keys, Hex("00A4020C020104")));
    EXPECT_EQ(StatusWord(response), c.trailer);
    if (c.protectedResponse) {
        const OpenedResponse opened = UnwrapResponse(&chip.keys, response);
        EXPECT_TRUE(opened.macOk);
        EXPECT_EQ(opened.sw99, 0x6A82u);
        EXPECT_FALSE(opened.hasData);
    } else {
        // No response MAC: the chip's counter moved once, as the terminal's did.
        EXPECT_EQ(response.size(), 2u);
    }
    // The session goes on: the next file still reads.
    EXPECT_EQ(ReadProtected(&chip.client, &chip.keys, 0x0101), SampleFile("passport/0101"));
}

INSTANTIATE_TEST_SUITE_P(Forms, MissingFileUnderSm, ::testing::ValuesIn(kErrorForms),
                         [](const auto& info) {
                             std::string name = info.param.form;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

}  // namespace
