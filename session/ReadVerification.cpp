/*
 * Feeds the files of each passport cycle to one document verifier and returns its report when the
 * cycle ends. The worker builds the observer once per run, so the CSCA store is loaded once and
 * serves every cycle. OnPassportCycle has to come before a cycle's files; OnPassportRead closes
 * the cycle.
 */
#include "session/ReadVerification.h"

#include "verify/DocumentVerifier.h"

namespace {

class CReadVerification final : public CPassportReadObserver {
public:
    explicit CReadVerification(CCscaStore csca) : m_verifier(std::move(csca)) {}

    void OnPassportCycle() override
    {
        m_verifier.BeginDocument();
        // Left true from the cycle before, this would let a cycle that read nothing produce a
        // report.
        m_bAnyFile = false;
    }

    void OnFileRead(unsigned short fileId, const unsigned char* data, std::uint32_t length) override
    {
        m_verifier.OnFileRead(fileId, data, length);
        m_bAnyFile = true;
    }

    // Every document carries EF.SOD, whether EF.COM lists it or not.
    bool NeedsFile(unsigned short fileId) const override { return fileId == FID_SOD; }

    std::optional<unsigned short> NextFile() const override { return m_verifier.NextFileNeeded(); }

    bool HasExchange() const override { return m_verifier.HasActiveAuthenticationKey(); }

    int RunExchange(RFPassport& session) override { return m_verifier.ActiveAuthenticate(session); }

    void OnChipAuthentication(CaResult result) override { m_verifier.SetChipAuthentication(result); }

    void OnTerminalAuthentication(TaResult result) override { m_verifier.SetTerminalAuthentication(result); }

    bool SecurityObjectLists(int dataGroup) const override { return m_verifier.SodLists(dataGroup); }

    std::optional<VerifyReport> OnPassportRead(const std::string& mrzKey, bool complete) override
    {
        if (!m_bAnyFile)
            return std::nullopt;
        // A read that broke off is still verified, with complete false; mrzKey is empty when a
        // Card Access Number opened the document.
        return m_verifier.Verify(mrzKey, complete);
    }

private:
    CDocumentVerifier m_verifier;
    bool m_bAnyFile = false;
};

} // namespace

std::unique_ptr<CPassportReadObserver> MakeReadVerification(const ReadVerifySettings& settings)
{
    // With a null observer the worker's ReportVerification passes the cycle's own result through.
    if (!settings.enable)
        return nullptr;
    CCscaStore csca;
    std::string error;
    // A path that cannot be read leaves no CSCA: the chain then reads "no CSCA".
    if (!settings.cscaPath.empty())
        csca.Load(settings.cscaPath, &error);
    return std::make_unique<CReadVerification>(std::move(csca));
}
