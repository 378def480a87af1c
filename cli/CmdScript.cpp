// kovalen-cli script FILE: the run of button "执行" on a file named on the
// command line. Naming the file logs nothing; the run's posted lines are
// printed once it has returned, as the dialog shows them.
#include "cli/CliError.h"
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
    CliError error;
    {
        CRFScriptCos script;
        const LONG connected = ConnectCard(view);
        if (connected == SCARD_S_SUCCESS) {
            connectLog = view.CapturedLog();
            script.m_phCard = &view.Shared().m_hCard;
            result = script.Run(file.c_str());
            status = result == 0 ? 0 : 1;
            error.status = status;
            error.kind = result == SCRIPT_E_OPEN ? "file" : "script";
            error.file = file;
            error.line = script.m_nStopLine;
            error.message = result == SCRIPT_E_OPEN ? "cannot open the script: " + script.m_strStopReason
                                                    : script.m_strStopReason;
        } else {
            error.kind = "connection";
            error.message = "no connection to a card on \"" + view.Shared().ReaderSnapshot().second + "\"";
            error.pcscCode = connected;
        }
    }
    view.DispatchPosted();
    ReleaseReaderSession(view);
    if (status != 0)
        PrintCliError("script", error);
    if (options.json) {
        nlohmann::json object = CommandJson(view, "script", status);
        AddScriptJson(&object, file, result, view.CapturedLog().substr(connectLog.size()));
        if (status != 0)
            object["error"] = ErrorJson(error);
        PrintJson(object);
    }
    return status;
}
