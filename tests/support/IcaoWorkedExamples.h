// The worked examples of ICAO Doc 9303 part 11, written once for every test
// that replays them: the BAC example (then secure messaging over EF.COM) and
// the PACE example (ECDH generic mapping on brainpoolP256r1, AES-128, MRZ
// password). Commands and responses are hex text as the terminal sends and
// the chip answers them.
#pragma once

// One command and the chip's answer to it.
struct IcaoExchange {
    const char* what;
    const char* command;
    const char* response;
};

// BAC: the document's key string and the chip's randoms.
inline constexpr const char* kBacExampleMrz = "L898902C<369080619406236";
inline constexpr const char* kBacExampleRndIcc = "4608F91988702212";
inline constexpr const char* kBacExampleKIcc = "0B4F80323EB3191CB04970CB4052790B";

// BAC from the selection of the application, then the protected selection
// of EF.COM and two protected reads of it.
inline constexpr IcaoExchange kBacWorkedExample[] = {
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

// PACE: the document's key string, the chip's nonce and private keys, and
// the terminal's private keys (mapping, then ephemeral).
inline constexpr const char* kPaceExampleMrz = "T22000129364081251010318";
inline constexpr const char* kPaceExampleChipNonce = "3F00C4D39D153F2B2A214A078D899B22";
inline constexpr const char* kPaceExampleChipMapKey =
    "498FF49756F2DC1587840041839A85982BE7761D14715FB091EFA7BCE9058560";
inline constexpr const char* kPaceExampleChipEphemeralKey =
    "107CF58696EF6155053340FD633392BA81909DF7B9706F226F32086C7AFF974A";
inline constexpr const char* kPaceExampleTerminalMapKey =
    "7F4EF07B9EA82FD78AD689B38D0BC78CF21F249D953BC46F4C6E19259C010F99";
inline constexpr const char* kPaceExampleTerminalEphemeralKey =
    "A73FB703AC1436A18E0CFA5ABB3F7BEC7A070E7A6788486BEE230C4A22762595";

// PACE after EF.CardAccess has been read: MSE:Set AT to mutual
// authentication.
inline constexpr IcaoExchange kPaceWorkedExample[] = {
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
