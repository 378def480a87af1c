// The read worker's document verification: the observer of the passport
// flow, its lines after the document (log pane and working log), and the
// lines of the last verified cycle for the command line.
#include "session/ReadWorker.h"

#include "session/PassportText.h"
#include "session/ReadVerification.h"

#include "verify/DocumentVerifier.h"

#include "platform/FormatText.h"
#include "reader/KovalenView.h"

void CReadWorker::StartVerification()
{
    {
        std::lock_guard<std::mutex> guard(m_state.resultLock);
        m_state.verification.reset();
    }
    m_pObserver = MakeReadVerification(m_request.verify);
}

int CReadWorker::ReadForVerification(bool* textShown)
{
    for (;;) {
        // Chip authentication as soon as DG14 is in: the files after it
        // are read under its keys.
        if (const int status = ChipAuthenticationStep(); status != 0)
            return status;
        const std::optional<unsigned short> fileId = m_pObserver->NextFile();
        if (!fileId)
            break;
        const int result = ReadFile(*fileId);
        if (Verbose()) {
            const std::string line =
                FormatText("=> RF_Passport_ReadEF(0x%04X, );\t\treturn: 0x%04X;", *fileId, static_cast<unsigned>(result));
            Log(line);
            LogFile(line + "\r\n");
            if (result == 0) {
                const std::string text =
                    FormatText("Read EF.%s length:%d\r\n", ReadStepErrorName(ReadStepOfFile(*fileId)),
                               static_cast<int>(m_nFileLength));
                Log(text + FileHex());
                LogFile(text + FileHex() + "\r\n");
            }
        }
        if (result != 0)
            return result;
        // The verdict speaks for a document the operator can see.
        if (*fileId == FID_DG1) {
            ShowPassportDG1(m_view, m_file.data(), m_nFileLength);
            *textShown = true;
        }
    }
    if (m_pObserver->HasExchange()) {
        m_report.BeginStep(ReadStep::ActiveAuthentication);
        const int status = m_pObserver->RunExchange(m_session);
        m_report.EndStep(status, 0);
        if (status != 0)
            return status;
    }
    return TerminalAuthenticationStep();
}

bool CReadWorker::ReportVerification(bool failed)
{
    m_bVerdictFailed = false;
    if (!m_pObserver)
        return failed;
    bool verdictFailed = false;
    // A Card Access Number opened the document: there is no MRZ key to check.
    const std::string key = m_session.LastAccess().can ? std::string() : m_key;
    std::optional<VerifyReport> report = m_pObserver->OnPassportRead(key, !failed);
    if (report) {
        verdictFailed = VerdictOf(*report) == Verdict::Failed;
        for (const std::string& line : VerifyReportLines(*report)) {
            if (m_request.verify.toLogPane)
                Log(line);
            LogFile(line + "\r\n");
        }
    }
    m_bVerdictFailed = verdictFailed && !failed;
    // A cycle that read nothing leaves no report: that of an earlier card
    // must not stand for this one.
    std::lock_guard<std::mutex> guard(m_state.resultLock);
    m_state.verification = std::move(report);
    return failed || verdictFailed;
}
