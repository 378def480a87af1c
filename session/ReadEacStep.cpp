// Chip and terminal authentication in a verified read: chip authentication
// once DG14 is in (the files after it are read under its keys), or the
// check of the data PACE's chip authentication mapping left; then, with
// the terminal's EAC folder, terminal authentication and DG3 and DG4,
// whose content goes to files beside the face image and is only
// summarised in the verification lines.
#include "session/ReadWorker.h"

#include "mrtd/ChipAuth.h"
#include "mrtd/EacTerminal.h"
#include "mrtd/FaceImageFile.h"
#include "mrtd/TerminalAuth.h"
#include "reader/KovalenView.h"
#include "verify/DocumentVerifier.h"

#include <unistd.h>

namespace {

CaResult ChipAuthVerdict(const ChipAuthResult& result, bool linkBroke)
{
    switch (result.outcome) {
    case ChipAuthOutcome::Authenticated: return CaResult::Valid;
    case ChipAuthOutcome::NotSupported: return CaResult::NotSupported;
    // A chip that offers chip authentication and refuses it proves nothing.
    case ChipAuthOutcome::Refused: return CaResult::Invalid;
    default: return linkBroke ? CaResult::NotChecked : CaResult::Invalid;
    }
}

// The transmit failed (a PC/SC code): the chip's answer was never seen.
bool TransmitFailed(int status)
{
    return status < 0 || status > 0xFFFF;
}

const char* BiometricFile(unsigned short fileId)
{
    return fileId == FID_DG3 ? "./DG3.bin" : "./DG4.bin";
}

} // namespace

void CReadWorker::BeginEac()
{
    m_dg14.clear();
    m_bCaDone = false;
    m_caKeyComp.clear();
    // With a terminal configured, the biometric files in the working folder
    // are this cycle's document's or none: a file the earlier document left
    // (another holder's, or a group this terminal may no longer read) goes
    // before this document is read.
    if (!m_request.verify.eacDir.empty()) {
        for (const unsigned short fileId : {FID_DG3, FID_DG4})
            ::unlink(BiometricFile(fileId));
    }
}

int CReadWorker::ChipAuthenticationStep()
{
    if (m_bCaDone || m_dg14.empty())
        return 0;
    m_bCaDone = true;
    const auto size = static_cast<std::uint32_t>(m_dg14.size());
    ChipAuthOffer offer;
    // A malformed DG14 is for its hash check to judge.
    if (!ParseChipAuthOffer(m_dg14.data(), size, &offer))
        return 0;
    const PaceSessionFacts& pace = m_session.LastPaceFacts();
    if (m_session.LastAccess().protocol == AccessProtocol::Pace && pace.cam) {
        // The chip proved its key during PACE: DG14's key must confirm it.
        m_report.BeginStep(ReadStep::ChipAuthentication);
        const PaceCamCheck check = VerifyPaceCam(*pace.cam, m_dg14.data(), size);
        m_report.EndStep(0, 0);
        m_pObserver->OnChipAuthentication(check == PaceCamCheck::Valid     ? CaResult::Valid
                                          : check == PaceCamCheck::Invalid ? CaResult::Invalid
                                                                           : CaResult::NotSupported);
        // The chip is proven: terminal authentication may follow on the
        // terminal's ephemeral PACE key, as no chip authentication will.
        if (check == PaceCamCheck::Valid)
            m_caKeyComp = pace.terminalKeyComp;
        return 0;
    }
    if (offer.keys.empty() && !offer.unusableKeys)
        return 0;
    m_report.BeginStep(ReadStep::ChipAuthentication);
    const ChipAuthResult result = RunChipAuthentication(m_session, offer);
    // A clone answers under the new keys with a refusal or with data that
    // does not verify: that is its answer. A failed transmit is none.
    const bool broke = result.reason == ChipAuthReason::Transport ||
                       (result.reason == ChipAuthReason::NoAnswerUnderNewKeys && TransmitFailed(result.status));
    const int status = broke ? (result.status != 0 ? result.status : 1) : 0;
    m_report.EndStep(status, 0);
    const CaResult verdict = ChipAuthVerdict(result, broke);
    m_pObserver->OnChipAuthentication(verdict);
    if (verdict == CaResult::Valid)
        m_caKeyComp = result.terminalKeyComp;
    return status;
}

int CReadWorker::TerminalAuthenticationStep()
{
    const bool dg3 = m_session.m_present[3] || m_pObserver->SecurityObjectLists(3);
    const bool dg4 = m_session.m_present[4] || m_pObserver->SecurityObjectLists(4);
    if (!dg3 && !dg4)
        return 0;
    EacTerminal terminal;
    if (m_request.verify.eacDir.empty() || LoadEacTerminal(m_request.verify.eacDir, &terminal) != EacFolderStatus::Loaded) {
        m_pObserver->OnTerminalAuthentication(TaResult::NotConfigured);
        return 0;
    }
    // Terminal authentication signs the terminal's ephemeral key of chip
    // authentication (or, after PACE's chip authentication mapping, of PACE):
    // none without a proven chip.
    if (m_caKeyComp.empty()) {
        m_pObserver->OnTerminalAuthentication(TaResult::NotChecked);
        return 0;
    }
    const bool pace = m_session.LastAccess().protocol == AccessProtocol::Pace;
    const std::vector<unsigned char> idPicc = pace ? m_session.LastPaceFacts().idPicc : IdPiccFromMrz(m_key);
    m_report.BeginStep(ReadStep::TerminalAuthentication);
    std::vector<std::string> cars;
    TerminalAuthResult result;
    if (!ReadTrustedCars(m_session, &cars))
        result.outcome = m_session.SecureMessagingAborted() ? TerminalAuthOutcome::Failed : TerminalAuthOutcome::NotConfigured;
    else
        result = RunTerminalAuthentication(m_session, terminal, cars, idPicc, m_caKeyComp);
    const int status = result.outcome == TerminalAuthOutcome::Failed ? (result.status != 0 ? result.status : 1) : 0;
    m_report.EndStep(status, 0);
    switch (result.outcome) {
    case TerminalAuthOutcome::Authenticated: m_pObserver->OnTerminalAuthentication(TaResult::Valid); break;
    case TerminalAuthOutcome::Refused: m_pObserver->OnTerminalAuthentication(TaResult::Refused); break;
    case TerminalAuthOutcome::NotConfigured: m_pObserver->OnTerminalAuthentication(TaResult::NotConfigured); break;
    default: m_pObserver->OnTerminalAuthentication(TaResult::NotChecked); return status;
    }
    if (result.outcome != TerminalAuthOutcome::Authenticated)
        return 0;
    const std::pair<bool, unsigned short> files[] = {{dg3 && (result.rights & 1) != 0, FID_DG3},
                                                     {dg4 && (result.rights & 2) != 0, FID_DG4}};
    for (const auto& [wanted, fileId] : files) {
        if (!wanted)
            continue;
        if (const int read = ReadBiometric(fileId); read != 0)
            return read;
    }
    return 0;
}

int CReadWorker::ReadBiometric(unsigned short fileId)
{
    const int result = ReadFile(fileId);
    if (Verbose()) {
        const std::string line =
            FormatText("=> RF_Passport_ReadEF(0x%04X, );\t\treturn: 0x%04X;", fileId, static_cast<unsigned>(result));
        Log(line);
        LogFile(line + "\r\n");
        // Biometric data is personal: its length only, never its bytes.
        if (result == 0) {
            const std::string text = FormatText("Read EF.%s length:%d\r\n", ReadStepErrorName(ReadStepOfFile(fileId)),
                                                static_cast<int>(m_nFileLength));
            Log(text);
            LogFile(text);
        }
    }
    if (result != 0)
        return result;
    // Written whole or not at all, readable by the owner only.
    WriteFileUnlessHeld(BiometricFile(fileId), m_file.data(), m_nFileLength);
    return 0;
}
