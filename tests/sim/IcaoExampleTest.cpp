// Replays the ICAO Doc 9303 part 11 worked example (BAC, then secure
// messaging over EF.COM) against the virtual reader, byte for byte.
#include "tests/sim/PcscClient.h"
#include "tests/sim/TerminalSm.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kExampleArgs = {
    "--data", CVirtualReader::DataDir() + "/icao-example",
    "--mrz", "L898902C<369080619406236",
    "--rnd-icc", "4608F91988702212",
    "--k-icc", "0B4F80323EB3191CB04970CB4052790B"};

struct Exchange {
    const char* what;
    const char* command;
    const char* response;
};

const Exchange kWorkedExample[] = {
    {"select application", "00A4040C07A0000002471001", "9000"},
    {"get challenge", "0084000008", "4608F919887022129000"},
    {"mutual authenticate",
     "0082000028"
     "72C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F2"
     "5F1448EEA8AD90A728",
     "46B9342A41396CD7386BF5803104D7CEDC122B9132139BAF2EEDC94EE178534F"
     "2F2D235D074D74499000"},
    {"protected select EF.COM", "0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800",
     "990290008E08FA855A5D4C50A8ED9000"},
    {"protected read 4 bytes at 0", "0CB000000D9701048E08ED6705417E96BA5500",
     "8709019FF0EC34F9922651990290008E08AD55CC17140B2DED9000"},
    {"protected read 18 bytes at 4", "0CB000040D9701128E082EA28A70F3C7B53500",
     "871901FB9235F4E4037F2327DCC8964F1F9B8C30F42C8E2FFF224A990290008E08C8B2787EAEA07D749000"},
};

TEST(IcaoWorkedExample, ChipAnswersEveryStepByteForByte)
{
    CVirtualReader reader(kExampleArgs);
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    ASSERT_TRUE(client.Connected());
    for (const Exchange& step : kWorkedExample) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(client.Transmit(step.command), step.response);
    }
}

TEST(IcaoWorkedExample, TerminalWithTheExampleRandomsDerivesTheExampleSession)
{
    CVirtualReader reader(kExampleArgs);
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    TerminalKeys keys;
    ASSERT_EQ(Authenticate(&client, "L898902C<369080619406236", Hex("781723860C06C226"),
                           Hex("0B795240CB7049B01C19B33E32804F0B"), &keys),
              0x9000u);
    EXPECT_EQ(ToHex(keys.ksEnc), "979EC13B1CBFE9DCD01AB0FED307EAE5");
    EXPECT_EQ(ToHex(keys.ksMac), "F1CB1F1FB5ADF208806B89DC579DC1F8");
    EXPECT_EQ(ToHex(keys.ssc), "887022120C06C226");
    // The same chain continues with commands the terminal protects itself.
    const ByteVec select = WrapCommand(&keys, Hex("00A4020C02011E"));
    EXPECT_EQ(ToHex(select), "0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800");
    const OpenedResponse selected = UnwrapResponse(&keys, client.Transmit(select));
    EXPECT_TRUE(selected.macOk);
    EXPECT_EQ(selected.sw99, 0x9000u);
    const OpenedResponse read = UnwrapResponse(&keys, client.Transmit(WrapCommand(&keys, Hex("00B0000016"))));
    EXPECT_TRUE(read.macOk);
    EXPECT_EQ(ToHex(read.data), "60145F0104303130365F36063034303030305C026175");
}

}  // namespace
