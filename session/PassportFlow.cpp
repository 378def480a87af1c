// The passport flow of one read cycle: BAC, EF.COM, then the data groups
// EF.COM lists, with the verbose trace of the first cycle.
#include "session/ReadWorker.h"

#include "session/PassportText.h"

#include "mrtd/DocumentAccess.h"
#include "mrtd/FaceImage.h"
#include "platform/Profile.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <algorithm>

namespace {

constexpr unsigned short FID_COM = 0x011E;
constexpr unsigned short FID_DG2 = 0x0102;

enum class AfterRead { None, ShowDG1, ShowDG11 };

// One data group of the fixed reading order.
struct DataGroupStep {
    unsigned short fileId;
    int presentIndex;           // in RFPassport::m_present
    const char* name;           // as in "Read EF.<name> length:%d"
    bool failureLine;           // a failed read logs "Passport Read EF FAILURE."
    bool hexToLog;              // the verbose log line carries the hex too
    AfterRead after;
};

constexpr DataGroupStep kDataGroups[] = {
    {0x0101, 1, "DG1", true, true, AfterRead::ShowDG1},
    {0x010B, 11, "DG11", true, true, AfterRead::ShowDG11},
    {FID_DG2, 2, "DG2", false, false, AfterRead::None},
    {0x010C, 12, "DG12", false, true, AfterRead::None},
    {0x010F, 15, "DG15", false, true, AfterRead::None},
    {0x011D, 17, "SOD", false, false, AfterRead::None},
};

// Access mode: the request's, else [Passport] Access of config.ini;
// missing or not understood is auto.
AccessMode PassportAccessMode(const ReadRequest& request)
{
    AccessMode mode = AccessMode::Auto;
    if (!ParseAccessMode(request.access, &mode))
        ParseAccessMode(ProfileReadString("Passport", "Access", "auto", "./config.ini"), &mode);
    return mode;
}

// Read size: the request's, else [Passport] ReadSize of config.ini;
// missing, 0 or not understood is today's size.
ReadSizeSetting PassportReadSize(const ReadRequest& request)
{
    ReadSizeSetting setting;
    if (!ParseReadSize(request.readSize, &setting))
        ParseReadSize(ProfileReadString("Passport", "ReadSize", "0", "./config.ini"), &setting);
    return setting;
}

std::string ReturnLine(unsigned short fileId, int result)
{
    return FormatText("=> RF_Passport_ReadEF(0x%04X, );\t\treturn: 0x%04X;", fileId, static_cast<unsigned>(result));
}

} // namespace

int CReadWorker::ReadFile(unsigned short fileId)
{
    m_nFileLength = 0;
    m_report.BeginStep(ReadStepOfFile(fileId));
    // The buffer grows for a file larger than its 65,540 bytes.
    const int result = m_session.RF_Passport_ReadEF(fileId, &m_file, &m_nFileLength);
    m_nFileLength = std::min(m_nFileLength, static_cast<std::uint32_t>(m_file.size()));
    m_report.EndStep(result, m_nFileLength);
    if (m_pObserver && result == 0) {
        m_pObserver->OnFileRead(fileId, m_file.data(), m_nFileLength);
        if (fileId == 0x010E)
            m_dg14.assign(m_file.begin(), m_file.begin() + m_nFileLength);
    }
    return result;
}

bool CReadWorker::RunPassportFlow()
{
    {
        // A choice in combo 1020 since the last cycle reads from this one on.
        std::lock_guard<std::mutex> guard(m_state.keyLock);
        m_key = m_state.key;
    }
    const std::string& key = m_key;
    if (m_pObserver) {
        m_pObserver->OnPassportCycle();
        BeginEac();
    }
    m_report.BeginStep(ReadStep::Authentication);
    m_session.ReadSize().Configure(PassportReadSize(m_request));
    m_session.ProbeReadSize();
    int result = m_session.RF_Passport_Access(key.c_str(), PassportAccessMode(m_request));
    m_report.EndStep(result, 0);
    if (Verbose())
        Log(FormatText("=> RF_Passport_Authenticate(cMaCode);\t\treturn: 0x%04X;", static_cast<unsigned>(result)));
    ReportAccess();
    if (result != 0)
        return true;

    result = ReadFile(FID_COM);
    if (Verbose())
        Log(ReturnLine(FID_COM, result));
    if (result != 0) {
        Log("Passport Read EF FAILURE.");
        return true;
    }
    if (Verbose())
        Log(FormatText("Read EF.COM length:%d\r\n", static_cast<int>(m_nFileLength)) + FileHex());
    // The data groups of the first EF.COM are kept for the whole run; a run
    // whose first card cycle failed before EF.COM takes them from the first
    // EF.COM that arrives instead of reading nothing for ever. Verification
    // takes each document's own EF.COM: a later document is not read by
    // the list of an earlier one.
    if (Verbose() || !m_bComParsed || m_pObserver) {
        m_bComParsed = m_session.RF_Passport_ParseCom(m_file.data(), m_nFileLength) == 0;
        if (Verbose())
            Log(m_session.m_strCom);
    }
    bool textShown = false;
    bool faceShown = false;
    result = ReadDataGroups(&textShown, &faceShown);
    if (result == 0 && m_pObserver)
        result = ReadForVerification(&textShown);
    // The picture belongs to the text beside it: a document whose face was
    // not shown in this cycle must not appear with an earlier one's.
    if (textShown && !faceShown)
        m_view.ShowItem(IDC_PICTURE, false);
    return result != 0;
}

int CReadWorker::ReadDataGroups(bool* textShown, bool* faceShown)
{
    for (const DataGroupStep& step : kDataGroups) {
        if (!m_session.m_present[step.presentIndex] && !(m_pObserver && m_pObserver->NeedsFile(step.fileId)))
            continue;
        const int result = ReadFile(step.fileId);
        if (Verbose()) {
            const std::string line = ReturnLine(step.fileId, result);
            Log(line);
            LogFile(line + "\r\n");
        }
        if (step.fileId == FID_DG2) {
            if (result != 0 && m_nFileLength == 0) {
                Log("Passport Read EF FAILURE.");
                return result;
            }
            const std::string text = result == 0 ? FormatText("Read EF.DG2 length:%d\r\n", static_cast<int>(m_nFileLength))
                                                 : std::string("Read EF.DG2 break\r\n");
            if (Verbose()) {
                Log(text);
                LogFile(text + FileHex() + "\r\n");
            }
            // An interrupted DG2 is shown as far as it arrived.
            ShowFaceImage(m_nFileLength, m_view, m_file.data());
            *faceShown = true;
            if (result != 0)
                return result;
            continue;
        }
        if (result != 0) {
            if (step.failureLine)
                Log("Passport Read EF FAILURE.");
            return result;
        }
        if (Verbose()) {
            const std::string text = FormatText("Read EF.%s length:%d\r\n", step.name, static_cast<int>(m_nFileLength));
            Log(step.hexToLog ? text + FileHex() : text);
            LogFile(text + FileHex() + "\r\n");
        }
        if (step.after == AfterRead::ShowDG1) {
            ShowPassportDG1(m_view, m_file.data(), m_nFileLength);
            *textShown = true;
        } else if (step.after == AfterRead::ShowDG11) {
            ShowPassportDG11(m_view, m_file.data(), m_nFileLength);
        }
    }
    return 0;
}
