// Fuzzes the reader's own replies: the device information (card info, ATS,
// description), the system parameters and the RF registers (with the chip
// name looked up in config.ini), and the card name the worker takes from
// the ATR. Input: the ATR, then the replies as they stand.
#include "tests/fuzz/FuzzReader.h"
#include "tests/fuzz/FuzzSession.h"

#include "reader/Atr.h"
#include "reader/DeviceInfo.h"
#include "reader/ReaderSession.h"
#include "reader/RfParams.h"
#include "reader/SystemParams.h"
#include "session/CardName.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchDirectory();
    WriteScratchFile("config.ini", "[RFChip]\r\n01=RC531\r\n30=FM17522\r\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzRecords records(data, size);
    ServeRecordsRaw(&records);

    unsigned char atr[kCardNameAtrSize] = {};
    const Bytes& given = TheFuzzCard().atr;
    std::copy_n(given.begin(), std::min<std::size_t>(given.size(), kAtrCapacity), atr);
    CardNameFromAtr(atr);

    CMemoryView& view = FuzzWindow();
    RunDeviceInfo(view);
    ReadSystemParams(view);
    ReadRfParams(view);
    return 0;
}
