// The read worker's document verification: the observer of the passport
// flow, its lines after the document (log pane and working log), and the
// lines of the last verified cycle for the command line.
#include "session/ReadWorker.h"

#include "session/ReadVerification.h"

#include "reader/KovalenView.h"

void CReadWorker::StartVerification()
{
    {
        std::lock_guard<std::mutex> guard(m_state.verifyLock);
        m_verify = m_state.verify;
        m_state.verifyLines.clear();
    }
    m_pObserver = MakeReadVerification(m_verify);
}

bool CReadWorker::ReportVerification(bool failed)
{
    if (!m_pObserver)
        return failed;
    bool verdictFailed = false;
    std::vector<std::string> lines = m_pObserver->OnPassportRead(m_session, m_shared.Mrz(), &verdictFailed);
    for (const std::string& line : lines) {
        if (m_verify.toLogPane)
            Log(line);
        LogFile(line + "\r\n");
    }
    // A cycle that read nothing leaves no lines: those of an earlier card
    // must not stand for this one.
    std::lock_guard<std::mutex> guard(m_state.verifyLock);
    m_state.verifyLines = std::move(lines);
    return failed || verdictFailed;
}
