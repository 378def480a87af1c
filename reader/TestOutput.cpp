/*
 * Appends three fixed texts, the middle one without a CR LF.
 */
#include "reader/TestOutput.h"

#include "reader/KovalenView.h"

void LogTestOutput(CKovalenView& view)
{
    view.AppendLog("你看看行不行\r\n");
    view.AppendLog("得到反馈");
    view.AppendLog("你看看行不行\r\n");
}
