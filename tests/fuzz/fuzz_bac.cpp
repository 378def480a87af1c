// Fuzzes Basic Access Control: the replies to SELECT application and GET
// CHALLENGE as they stand, and the MUTUAL AUTHENTICATE reply either as it
// stands (flagged record) or built validly from the record's bytes as the
// decrypted R (RND.ICC || RND.IFD || K.ICC) followed by the status word,
// so the checks behind the MAC are reached.
#include "tests/fuzz/FuzzPassport.h"

#include "mrtd/RFPassport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzRecords records(data, size);
    ServeRecordsRaw(&records);
    UseFixedTerminalRandom();
    FuzzCard& card = TheFuzzCard();
    card.answer = [&records](const Bytes& command, Bytes* response) {
        bool raw = false;
        if (!records.Next(response, &raw))
            return false;
        if (command.size() >= 2 && command[1] == 0x82 && !raw) {
            std::uint16_t sw = 0x9000;
            if (response->size() >= 2) {
                sw = static_cast<std::uint16_t>((*response)[response->size() - 2] << 8 | response->back());
                response->resize(response->size() - 2);
            }
            *response = MutualAuthResponse(*response, sw);
        }
        return true;
    };
    SCARDHANDLE handle = 2;
    RFPassport passport;
    passport.m_phCard = &handle;
    passport.RF_Passport_Authenticate(kFuzzMrzKey);
    return 0;
}
