// The terminal side of terminal authentication: the chain, the challenge
// and the signature, each answer checked before the next command.
#include "mrtd/TerminalAuth.h"

#include "mrtd/Bac.h"
#include "mrtd/PaceKeys.h"
#include "mrtd/RFPassport.h"
#include "mrtd/SecureMessaging.h"

namespace {

constexpr unsigned short FID_CVCA = 0x011C;
constexpr unsigned CVCA_FILE_SIZE = 36;   // two CARs of up to 16 characters, zero padded
constexpr unsigned CHALLENGE_LENGTH = 8;

std::vector<unsigned char> Reference(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

class CTerminalAuthRun {
public:
    CTerminalAuthRun(RFPassport& passport, const EacTerminal& terminal) : m_passport(passport), m_terminal(terminal) {}

    TerminalAuthResult Run(const std::vector<std::string>& cars, const std::vector<unsigned char>& idPicc,
                           const std::vector<unsigned char>& terminalKeyComp);

private:
    int Send(const unsigned char header[4], const std::vector<unsigned char>& data, unsigned le,
             std::vector<unsigned char>* answer = nullptr);
    bool SendChain(const std::vector<const CvCertificate*>& chain);
    TerminalAuthResult Finish(TerminalAuthOutcome outcome, TerminalAuthReason reason, int status = 0);
    // A status word refuses; anything else broke the exchange.
    TerminalAuthResult Refusal(TerminalAuthReason reason, int status);

    RFPassport& m_passport;
    const EacTerminal& m_terminal;
    TerminalAuthResult m_result;
};

int CTerminalAuthRun::Send(const unsigned char header[4], const std::vector<unsigned char>& data, unsigned le,
                           std::vector<unsigned char>* answer)
{
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned length = 0;
    const int status = m_passport.RF_Passport_SmTransmitLong(header, data.data(), static_cast<unsigned>(data.size()),
                                                             le, response, sizeof response, &length);
    if (answer != nullptr)
        answer->assign(response, response + length);
    return status;
}

TerminalAuthResult CTerminalAuthRun::Finish(TerminalAuthOutcome outcome, TerminalAuthReason reason, int status)
{
    m_result.outcome = outcome;
    m_result.reason = reason;
    m_result.status = status;
    return m_result;
}

TerminalAuthResult CTerminalAuthRun::Refusal(TerminalAuthReason reason, int status)
{
    if (status >= 0x6000 && status <= 0x6FFF)
        return Finish(TerminalAuthOutcome::Refused, reason, status);
    return Finish(TerminalAuthOutcome::Failed, TerminalAuthReason::Transport, status);
}

// MSE:Set DST {83 CAR}, then PSO:Verify Certificate {7F4E body, 5F37 signature}.
bool CTerminalAuthRun::SendChain(const std::vector<const CvCertificate*>& chain)
{
    static const unsigned char setDst[4] = {0x00, 0x22, 0x81, 0xB6};
    static const unsigned char verify[4] = {0x00, 0x2A, 0x00, 0xBE};
    for (const CvCertificate* certificate : chain) {
        m_result.chain.push_back(certificate->chr);
        std::vector<unsigned char> reference;
        PaceAppendObject(&reference, {0x83}, Reference(certificate->car));
        int status = Send(setDst, reference, 0);
        if (status == 0x9000)
            status = Send(verify, CvCertificateContent(*certificate), 0);
        if (status != 0x9000) {
            m_result.refusedCertificate = certificate->chr;
            Refusal(TerminalAuthReason::CertificateRefused, status);
            return false;
        }
    }
    return true;
}

TerminalAuthResult CTerminalAuthRun::Run(const std::vector<std::string>& cars,
                                         const std::vector<unsigned char>& idPicc,
                                         const std::vector<unsigned char>& terminalKeyComp)
{
    if (!m_terminal.key || idPicc.empty() || terminalKeyComp.empty())
        return Finish(TerminalAuthOutcome::NotConfigured, TerminalAuthReason::NoChain);
    std::vector<const CvCertificate*> chain;
    for (const std::string& car : cars) {
        chain = EacChain(m_terminal, car);
        if (!chain.empty())
            break;
    }
    if (chain.empty())
        return Finish(TerminalAuthOutcome::NotConfigured, TerminalAuthReason::NoChain);
    m_result.rights = 0x03;
    for (const CvCertificate* certificate : chain)
        m_result.rights &= certificate->rights;
    if (!SendChain(chain))
        return m_result;

    const CvCertificate& own = *chain.back();
    static const unsigned char setAt[4] = {0x00, 0x22, 0x81, 0xA4};
    std::vector<unsigned char> reference;
    PaceAppendObject(&reference, {0x83}, Reference(own.chr));
    const int selected = Send(setAt, reference, 0);
    if (selected != 0x9000)
        return Refusal(TerminalAuthReason::TerminalRefused, selected);

    static const unsigned char getChallenge[4] = {0x00, 0x84, 0x00, 0x00};
    std::vector<unsigned char> challenge;
    const int challenged = Send(getChallenge, {}, CHALLENGE_LENGTH, &challenge);
    if (challenged != 0x9000)
        return Refusal(TerminalAuthReason::ChallengeRefused, challenged);
    if (challenge.size() != CHALLENGE_LENGTH)
        return Finish(TerminalAuthOutcome::Failed, TerminalAuthReason::ChallengeRefused, challenged);

    std::vector<unsigned char> message = idPicc;
    message.insert(message.end(), challenge.begin(), challenge.end());
    message.insert(message.end(), terminalKeyComp.begin(), terminalKeyComp.end());
    const std::vector<unsigned char> signature = TerminalSignature(m_terminal.key.get(), own.keyOid, message);
    if (signature.empty())
        return Finish(TerminalAuthOutcome::NotConfigured, TerminalAuthReason::SigningFailed);
    static const unsigned char externalAuthenticate[4] = {0x00, 0x82, 0x00, 0x00};
    const int signedIn = Send(externalAuthenticate, signature, 0);
    if (signedIn != 0x9000)
        return Refusal(TerminalAuthReason::SignatureRefused, signedIn);
    return Finish(TerminalAuthOutcome::Authenticated, TerminalAuthReason::None, signedIn);
}

} // namespace

std::vector<unsigned char> IdPiccFromMrz(const std::string& mrz)
{
    char key[BAC_KEY_STRING_LENGTH + 1];
    if (BacBuildKeyString(mrz.c_str(), key) != 0)
        return {};
    // Document number (9 characters) and its check digit.
    return std::vector<unsigned char>(key, key + 10);
}

bool ReadTrustedCars(RFPassport& passport, std::vector<std::string>* cars)
{
    cars->clear();
    // Both commands stay in step with a chip that protects a refusal.
    static const unsigned char select[4] = {0x00, 0xA4, 0x02, 0x0C};
    static const unsigned char readBinary[4] = {0x00, 0xB0, 0x00, 0x00};
    const unsigned char id[2] = {FID_CVCA >> 8, FID_CVCA & 0xFF};
    unsigned char file[PASSPORT_RESPONSE_SIZE] = {};
    unsigned count = 0;
    if (passport.RF_Passport_SmTransmitLong(select, id, sizeof id, 0, file, sizeof file, &count) != 0x9000)
        return false;
    const int status = passport.RF_Passport_SmTransmitLong(readBinary, nullptr, 0, CVCA_FILE_SIZE, file,
                                                           sizeof file, &count);
    // Fewer bytes than asked for end the file (6282).
    if ((status != 0x9000 && status != 0x6282) || count > CVCA_FILE_SIZE)
        return false;
    // 42 L CAR, once or twice, then zero padding.
    std::uint32_t pos = 0;
    while (pos + 2 <= count && file[pos] == 0x42) {
        const unsigned length = file[pos + 1];
        if (length == 0 || length > 16 || pos + 2 + length > count)
            return false;
        cars->emplace_back(reinterpret_cast<const char*>(file + pos + 2), length);
        pos += 2 + length;
    }
    return !cars->empty();
}

TerminalAuthResult RunTerminalAuthentication(RFPassport& passport, const EacTerminal& terminal,
                                             const std::vector<std::string>& trustedCars,
                                             const std::vector<unsigned char>& idPicc,
                                             const std::vector<unsigned char>& terminalKeyComp)
{
    CTerminalAuthRun run(passport, terminal);
    return run.Run(trustedCars, idPicc, terminalKeyComp);
}
