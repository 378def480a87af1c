// Fuzzes a whole passport read cycle of the read worker after Basic Access
// Control: EF.COM, the data groups it lists, the DG1 and DG11 texts, the
// face image (JPEG as found, JPEG 2000 through OpenJPEG and the bitmap
// writer) and the working log. Input: the ATR, then one payload per
// protected command, wrapped in valid secure messaging (flagged: raw).
#include "tests/fuzz/FuzzPassport.h"
#include "tests/fuzz/FuzzSession.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzRecords records(data, size);
    Bytes atr;
    records.Next(&atr);
    CRecordPayloads payloads(&records);
    ServePassport(atr, &payloads);
    RunOneRead();
    return 0;
}
