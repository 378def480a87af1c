// Replays the ICAO Doc 9303 part 11 PACE worked example (ECDH generic
// mapping on brainpoolP256r1, AES-128, MRZ password) against the virtual
// chip given the example's nonce and private keys, byte for byte.
#include "tests/sim/PcscClient.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kPaceExampleArgs = {
    "--data", CVirtualReader::DataDir() + "/icao-example",
    "--mrz", "T22000129364081251010318",
    "--pace", "only", "--pace-curve", "13", "--pace-cipher", "aes128",
    "--pace-nonce", "3F00C4D39D153F2B2A214A078D899B22",
    "--pace-map-key", "498FF49756F2DC1587840041839A85982BE7761D14715FB091EFA7BCE9058560",
    "--pace-ephemeral-key", "107CF58696EF6155053340FD633392BA81909DF7B9706F226F32086C7AFF974A"};

struct Exchange {
    const char* what;
    const char* command;
    const char* response;
};

const Exchange kWorkedExample[] = {
    {"select EF.CardAccess", "00A4020C02011C", "9000"},
    {"read EF.CardAccess", "00B0000016", "31143012060A04007F0007020204020202010202010D9000"},
    {"MSE:Set AT", "0022C1A40F800A04007F00070202040202830101", "9000"},
    {"encrypted nonce", "10860000027C0000", "7C12801095A3A016522EE98D01E76CB6B98B42C39000"},
    {"map nonce",
     "10860000457C438141047ACF3EFC982EC45565A4B155129EFBC74650DCBFA6362D896FC70262E0C2CC5E5445"
     "52DCB6725218799115B55C9BAA6D9F6BC3A9618E70C25AF71777A9C4922D00",
     "7C43824104824FBA91C9CBE26BEF53A0EBE7342A3BF178CEA9F45DE0B70AA601651FBA3F5730D8C879AAA9C9F7"
     "3991E61B58F4D52EB87A0A0C709A49DC63719363CCD13C549000"},
    {"key agreement",
     "10860000457C438341042DB7A64C0355044EC9DF190514C625CBA2CEA48754887122F3A5EF0D5EDD301C3556"
     "F3B3B186DF10B857B58F6A7EB80F20BA5DC7BE1D43D9BF850149FBB3646200",
     "7C438441049E880F842905B8B3181F7AF7CAA9F0EFB743847F44A306D2D28C1D9EC65DF6DB7764B22277A2ED"
     "DC3C265A9F018F9CB852E111B768B326904B59A0193776F0949000"},
    {"mutual authentication", "008600000C7C0A8508C2B0BD78D94BA86600", "7C0A86083ABB9674BCE93C089000"},
};

}  // namespace

TEST(IcaoPaceWorkedExample, ChipAnswersEveryStepByteForByte)
{
    CVirtualReader reader(kPaceExampleArgs);
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    ASSERT_TRUE(client.Connected());
    for (const Exchange& step : kWorkedExample) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(client.Transmit(step.command), step.response);
    }
}
