// kovalen-cli script FILE: the run of button "执行" on a file named on the
// command line. Naming the file logs nothing; the run's posted lines are
// printed once it has returned, as the dialog shows them.
#include "CliView.h"
#include "Commands.h"

#include "reader/ReaderSession.h"
#include "script/RFScriptCos.h"

int CmdScript(CCliView& view, const std::string& file)
{
    int status = 2;
    {
        CRFScriptCos script;
        if (ConnectCard(view) == SCARD_S_SUCCESS) {
            script.m_phCard = &view.Shared().m_hCard;
            status = script.Run(file.c_str()) == 0 ? 0 : 1;
        }
    }
    view.DispatchPosted();
    ReleaseReaderSession(view);
    return status;
}
