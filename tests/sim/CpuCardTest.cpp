// The CPU card: challenge, internal and external authentication, APDU table.
#include "tests/sim/SimTestData.h"
#include "tests/sim/TestCiphers.h"
#include "tests/support/OpenSslOracle.h"

#include <gtest/gtest.h>

namespace {

// Drives a simulated CPU card over PC/SC and checks its cryptograms and status words. Each test
// starts its own virtual reader with its options and connects to it by name. For external
// authentication, Challenge fetches 8 random bytes, the test encrypts them and the card compares
// the result with its own. The card remembers the challenge between commands and spends it on one
// attempt, so each attempt needs a new GET CHALLENGE first.
const ByteVec kTdesKey = Hex("404142434445464748494A4B4C4D4E4F");
// Has to equal the card's default SM4 key, as no row passes one by option.
const ByteVec kSm4Key = Hex("0123456789ABCDEFFEDCBA9876543210");

// Le 08 asks for 8 bytes, so a good answer is 10 long with the status word, which is cut off here.
ByteVec Challenge(CPcscClient* client)
{
    const ByteVec r = client->Transmit(Hex("0084000008"));
    EXPECT_EQ(r.size(), 10u);
    EXPECT_EQ(StatusWord(r), 0x9000u);
    return ByteVec(r.begin(), r.begin() + 8);
}

// Wrong is the 3DES cryptogram with one bit changed.
enum class Cryptogram { Tdes, Sm4, Wrong };

struct ExternalAuthCase {
    const char* name;
    std::vector<std::string> args;
    // CLA, INS, P1, P2 and Lc 08 in hex; the 8-byte cryptogram is appended to it.
    const char* header;
    Cryptogram cryptogram;
    const char* status;
};

const ExternalAuthCase kExternal[] = {
    {"tdes_by_default", {}, "0082000008", Cryptogram::Tdes, "9000"},
    {"sm4_refused_by_default", {}, "0082000008", Cryptogram::Sm4, "6982"},
    {"wrong_cryptogram", {}, "0082000008", Cryptogram::Wrong, "6982"},
    {"sm4_chosen", {"--cpu-auth-alg", "sm4"}, "0082000008", Cryptogram::Sm4, "9000"},
    {"tdes_refused_when_sm4", {"--cpu-auth-alg", "sm4"}, "0082000008", Cryptogram::Tdes, "6982"},
    {"any_takes_tdes", {"--cpu-auth-alg", "any"}, "0082000008", Cryptogram::Tdes, "9000"},
    {"any_takes_sm4", {"--cpu-auth-alg", "any"}, "0082000008", Cryptogram::Sm4, "9000"},
    {"own_header", {"--cpu-auth-header", "0082000108"}, "0082000108", Cryptogram::Tdes, "9000"},
    {"default_header_unknown_then", {"--cpu-auth-header", "0082000108"}, "0082000008", Cryptogram::Tdes, "6D00"},
    {"own_key", {"--cpu-3des-key", "00CF3BA3E3CC6CC2887CA4115725F521"}, "0082000008", Cryptogram::Tdes, "6982"},
};

class ExternalAuthenticate : public ::testing::TestWithParam<ExternalAuthCase> {};

TEST_P(ExternalAuthenticate, ChecksTheCryptogramOfTheLastChallenge)
{
    const ExternalAuthCase& c = GetParam();
    std::vector<std::string> args = {"--card", "cpu"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CVirtualReader reader(args);
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    const ByteVec challenge = Challenge(&client);
    // SM4 has 16-byte blocks, so its result is folded to the 8 bytes Lc announces. Wrong takes the
    // 3DES branch and is spoilt below.
    ByteVec cryptogram = c.cryptogram == Cryptogram::Sm4 ? Sm4FoldedCryptogram(kSm4Key, challenge)
                                                         : OracleTdesEcb(true, kTdesKey, challenge);
    if (c.cryptogram == Cryptogram::Wrong)
        cryptogram[0] ^= 0x80;
    EXPECT_EQ(client.Transmit(c.header + ToHex(cryptogram)), c.status);
}

// Test names allow only letters, digits and underscores, which the row names must keep to.
INSTANTIATE_TEST_SUITE_P(Cases, ExternalAuthenticate, ::testing::ValuesIn(kExternal),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows one challenge through its life: 6984 before there is one, 6982 for a wrong cryptogram,
// then 6984 even for the right one because the wrong attempt used it up.
TEST(CpuCard, OneAttemptPerChallengeAndNoneWithoutIt)
{
    CVirtualReader reader({"--card", "cpu"});
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    EXPECT_EQ(client.Transmit("0082000008" "0000000000000000"), "6984");
    const ByteVec challenge = Challenge(&client);
    const std::string good = "0082000008" + ToHex(OracleTdesEcb(true, kTdesKey, challenge));
    EXPECT_EQ(client.Transmit("0082000008" "0000000000000000"), "6982");
    EXPECT_EQ(client.Transmit(good), "6984");
    EXPECT_NE(Challenge(&client), challenge);   // fresh random each time
}

TEST(CpuCard, InternalAuthenticateIsTripleDesOfTheData)
{
    CVirtualReader reader({"--card", "cpu"});
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    const ByteVec data = Hex("1122334455667788");
    EXPECT_EQ(client.Transmit("0088000008" + ToHex(data)), ToHex(OracleTdesEcb(true, kTdesKey, data)) + "9000");
    // Lc says 7, so the data ends at 77 and the last byte, 88, stands in the place of Le. Seven
    // bytes do not fill a DES block.
    EXPECT_EQ(client.Transmit("00880000071122334455667788"), "6700");
}

TEST(CpuCard, ProfileTableAnswersExactCommandsOnly)
{
    CVirtualReader reader({"--profile", CVirtualReader::DataDir() + "/cpu.ini"});
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    const std::string pse = client.Transmit("00A404000E315041592E5359532E4444463031");
    EXPECT_EQ(pse.substr(0, 4), "6F1E");
    EXPECT_EQ(pse.substr(pse.size() - 4), "9000");
    EXPECT_EQ(client.Transmit("00A40000023F00").substr(0, 4), "6F0A");
    // One digit away from the file selected above, so a near match must not be answered from the
    // table.
    EXPECT_EQ(client.Transmit("00A40000023F01"), "6D00");
    EXPECT_EQ(client.Transmit("00B0000000"), "6D00");
    // The table does not hide the card's own commands.
    EXPECT_EQ(Challenge(&client).size(), 8u);
}

}  // namespace
