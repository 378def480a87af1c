// Replays the ICAO Doc 9303 part 11 PACE worked example (ECDH generic
// mapping on brainpoolP256r1, AES-128, MRZ password) against the virtual
// chip given the example's nonce and private keys, byte for byte.
#include "tests/support/PcscClient.h"
#include "tests/support/IcaoWorkedExamples.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <span>

namespace {

const std::vector<std::string> kPaceExampleArgs = {
    "--data", CVirtualReader::DataDir() + "/icao-example",
    "--mrz", kPaceExampleMrz,
    "--pace", "only", "--pace-curve", "13", "--pace-cipher", "aes128",
    "--pace-nonce", kPaceExampleChipNonce,
    "--pace-map-key", kPaceExampleChipMapKey,
    "--pace-ephemeral-key", kPaceExampleChipEphemeralKey};

// The chip's EF.CardAccess, read whole, before the example's PACE steps.
const IcaoExchange kCardAccess[] = {
    {"select EF.CardAccess", "00A4020C02011C", "9000"},
    {"read EF.CardAccess", "00B0000016", "31143012060A04007F0007020204020202010202010D9000"},
};

}  // namespace

TEST(IcaoPaceWorkedExample, ChipAnswersEveryStepByteForByte)
{
    CVirtualReader reader(kPaceExampleArgs);
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    ASSERT_TRUE(client.Connected());
    for (std::span<const IcaoExchange> steps : {std::span<const IcaoExchange>(kCardAccess),
                                                 std::span<const IcaoExchange>(kPaceWorkedExample)}) {
        for (const IcaoExchange& step : steps) {
            SCOPED_TRACE(step.what);
            EXPECT_EQ(client.Transmit(step.command), step.response);
        }
    }
}
