// What a run produced, taken together for a front end.
#include "session/ReadSession.h"

#include "reader/KovalenView.h"

ReadResult ReadResultOf(CKovalenView& view)
{
    ReadRunState& state = ReadRunStateOf(view);
    ReadResult result;
    {
        std::lock_guard<std::mutex> guard(state.resultLock);
        result.card = state.card;
        result.access = state.access;
        result.verification = state.verification;
    }
    result.cycles = ReadReportOf(view).Cycles();
    result.summary = SummarizeRun(result.cycles);
    return result;
}
