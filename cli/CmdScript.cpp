// kovalen-cli script FILE: the run of button "执行" on a file named on the
// command line. Naming the file logs nothing; the run's posted lines are
// printed once it has returned, as the dialog shows them.
#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/JsonReport.h"

#include "reader/ReaderSession.h"
#include "script/RFScriptCos.h"

int CmdScript(CCliView& view, const std::string& file, const CliOptions& options)
{
    view.CaptureLog(options.json);
    int status = 2;
    int result = -1;   // the run's result; -1 when it never ran
    std::string connectLog;
    {
        CRFScriptCos script;
        if (ConnectCard(view) == SCARD_S_SUCCESS) {
            connectLog = view.CapturedLog();
            script.m_phCard = &view.Shared().m_hCard;
            result = script.Run(file.c_str());
            status = result == 0 ? 0 : 1;
        }
    }
    view.DispatchPosted();
    ReleaseReaderSession(view);
    if (options.json) {
        nlohmann::json object = CommandJson(view, "script", status);
        AddScriptJson(&object, file, result, view.CapturedLog().substr(connectLog.size()));
        PrintJson(object);
    }
    return status;
}
