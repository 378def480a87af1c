// Fuzzes the access step: EF.CardAccess, PACE (MSE:Set AT and the four
// GENERAL AUTHENTICATE answers: nonce, mapping key, ephemeral key, token)
// and BAC as RF_Passport_Access runs them, then reads under the secure
// messaging opened (AES or 3DES). Input: the ATR, a control record (see
// FuzzAccess.h), then either every answer as it stands (the chip played by
// the input: the parsers and the point checks see anything), or, with the
// chip's half of PACE or BAC computed validly, one payload per protected
// command wrapped in valid secure messaging (flagged: raw; flagged and
// empty on a READ BINARY: fill).
#include "tests/fuzz/FuzzAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzRecords records(data, size);
    Bytes atr, controlRecord;
    records.Next(&atr);
    records.Next(&controlRecord);
    const AccessControl control = ParseAccessControl(controlRecord);
    CRecordPayloads payloads(&records);
    if (control.Raw())
        ServeResponses(atr, &records);
    else
        ServeAccessChip(atr, control, &payloads);
    RunAccess(control);
    return 0;
}
