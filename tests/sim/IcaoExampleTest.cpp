// Replays the ICAO Doc 9303 part 11 worked example (BAC, then secure
// messaging over EF.COM) against the virtual reader, byte for byte.
#include "tests/support/PcscClient.h"
#include "tests/sim/TerminalSm.h"
#include "tests/support/IcaoWorkedExamples.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

namespace {

// Replays a published BAC session against the virtual reader, with the chip's random values fixed
// by options so that its answers can be compared as text. One test sends the example's recorded
// commands; the other lets the terminal code build them and checks the keys, the counter and the
// protected bytes.
const std::vector<std::string> kExampleArgs = {
    "--data", CVirtualReader::DataDir() + "/icao-example",
    "--mrz", kBacExampleMrz,
    "--rnd-icc", kBacExampleRndIcc,
    "--k-icc", kBacExampleKIcc};

TEST(IcaoWorkedExample, ChipAnswersEveryStepByteForByte)
{
    CVirtualReader reader(kExampleArgs);
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    ASSERT_TRUE(client.Connected());
    // All steps share one connection and must keep their order, since each protected answer
    // depends on the session counter.
    for (const IcaoExchange& step : kBacWorkedExample) {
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
    ASSERT_EQ(Authenticate(&client, kBacExampleMrz, Hex("781723860C06C226"),
                           Hex("0B795240CB7049B01C19B33E32804F0B"), &keys),
              0x9000u);
    EXPECT_EQ(ToHex(keys.ksEnc), "979EC13B1CBFE9DCD01AB0FED307EAE5");
    EXPECT_EQ(ToHex(keys.ksMac), "F1CB1F1FB5ADF208806B89DC579DC1F8");
    // The counter joins the last 4 bytes of the chip's random number and of the terminal's:
    // 0C06C226 ends the value passed above.
    EXPECT_EQ(ToHex(keys.ssc), "887022120C06C226");
    // The same chain continues with commands the terminal protects itself.
    const ByteVec select = WrapCommand(&keys, Hex("00A4020C02011E"));
    // Lc 15 is 21 bytes: 11 for the encrypted file ID in DO87 and 10 for the MAC in DO8E.
    EXPECT_EQ(ToHex(select), "0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800");
    const OpenedResponse selected = UnwrapResponse(&keys, client.Transmit(select));
    EXPECT_TRUE(selected.macOk);
    EXPECT_EQ(selected.sw99, 0x9000u);
    const OpenedResponse read = UnwrapResponse(&keys, client.Transmit(WrapCommand(&keys, Hex("00B0000016"))));
    EXPECT_TRUE(read.macOk);
    // Le 16 asks for 22 bytes, the whole file: the header 60 14 and its 20 bytes of content.
    EXPECT_EQ(ToHex(read.data), "60145F0104303130365F36063034303030305C026175");
}

}  // namespace
