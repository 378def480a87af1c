// The access line of a passport cycle: which protocol opened the document.
// Logged (log pane and working log) when the operator asked for the timing
// lines or for verification, and always when BAC opened the document after
// a PACE run had failed, so that a weaker protocol never goes unnoticed.
#include "session/ReadWorker.h"

#include "mrtd/AccessReport.h"

void CReadWorker::ReportAccess()
{
    const DocumentAccessReport& access = m_session.LastAccess();
    {
        std::lock_guard<std::mutex> guard(m_state.resultLock);
        m_state.access = access;
    }
    if (!m_report.TimingLines() && !m_pObserver && !access.FellBack())
        return;
    const std::string line = "access: " + AccessText(access);
    Log(line);
    LogFile(line + "\r\n");
}
