// Fuzzes a script run: an arbitrary script file against arbitrary card
// responses. Input: the ATR, the script file's bytes, then the card's
// responses as they stand. The run's log texts are posted and freed, as the
// window would.
#include "tests/fuzz/FuzzReader.h"
#include "tests/fuzz/FuzzSession.h"

#include "platform/PostInfor.h"
#include "reader/ReaderSession.h"
#include "script/RFScriptCos.h"

namespace {

class CDroppingWindows final : public CWindowSystem {
public:
    WindowHandle FindWindowByTitle(const char*) override { return this; }
    bool PostText(WindowHandle, std::uintptr_t, char* text) override
    {
        delete[] text;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchDirectory();
    static CDroppingWindows windows;
    SetWindowSystem(&windows);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzRecords records(data, size);
    Bytes atr;
    records.Next(&atr);
    Bytes script;
    records.Next(&script);
    WriteScratchFile("fuzz.cos", std::string(script.begin(), script.end()));
    ServeResponses(atr, &records);

    CMemoryView& view = FuzzWindow();
    CRFScriptCos runner;
    if (ConnectCard(view) == SCARD_S_SUCCESS) {
        runner.m_phCard = &view.Shared().m_hCard;
        runner.Run("fuzz.cos");
    }
    return 0;
}
