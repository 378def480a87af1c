// The terminal side of PACE: each step one command, its answer checked
// before the next, every secret cleared when the run ends.
#include "mrtd/Pace.h"

#include "mrtd/AccessReport.h"
#include "mrtd/PaceCurve.h"
#include "mrtd/PaceKeys.h"
#include "mrtd/RFPassport.h"
#include "mrtd/SecureMessaging.h"

#include <openssl/crypto.h>

namespace {

class CPaceRun {
public:
    CPaceRun(RFPassport& passport, const PaceProtocol& protocol)
        : m_passport(passport), m_protocol(protocol), m_curve(protocol.parameterId) {}
    ~CPaceRun()
    {
        for (PaceBytes* secret : {&m_kPi, &m_nonce, &m_ksEnc, &m_ksMac})
            OPENSSL_cleanse(secret->data(), secret->size());
    }

    PaceResult Run(const std::string& password, bool can);
    // Why the run did not establish secure messaging, for the operator.
    const std::string& Failure() const { return m_failure; }

private:
    PaceResult Fail(PaceResult result, std::string why)
    {
        m_failure = std::move(why);
        return result;
    }
    // false after recording why the step failed.
    bool StepFailed(const char* step, int status)
    {
        m_failure = std::string("GENERAL AUTHENTICATE (") + step + ") " + AnswerText(status);
        return false;
    }
    int SetAuthenticationTemplate(bool can);
    // One GENERAL AUTHENTICATE: 7C { tag value } sent, 7C { answerTag } taken.
    int GeneralAuthenticate(bool last, unsigned char tag, const PaceBytes& value,
                            unsigned char answerTag, PaceBytes* answer);
    bool Map(EcPoint* mapped);
    bool AgreeKeys(const EC_POINT* generator, PaceBytes* ourPoint, PaceBytes* chipPoint);

    RFPassport& m_passport;
    const PaceProtocol& m_protocol;
    CPaceCurve m_curve;
    PaceBytes m_kPi, m_nonce, m_ksEnc, m_ksMac;
    std::string m_failure;
};

int CPaceRun::SetAuthenticationTemplate(bool can)
{
    PaceBytes data;
    PaceAppendObject(&data, {0x80}, m_protocol.oid);
    PaceAppendObject(&data, {0x83}, {static_cast<unsigned char>(can ? 0x02 : 0x01)});
    // The parameter ID is needed only when the chip offers the protocol
    // with more than one set of domain parameters.
    if (m_protocol.ambiguous)
        PaceAppendObject(&data, {0x84}, {static_cast<unsigned char>(m_protocol.parameterId)});
    PaceBytes command = {0x00, 0x22, 0xC1, 0xA4, static_cast<unsigned char>(data.size())};
    command.insert(command.end(), data.begin(), data.end());
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    return m_passport.PassportExchange(command.data(), command.size(), response, &length);
}

int CPaceRun::GeneralAuthenticate(bool last, unsigned char tag, const PaceBytes& value,
                                  unsigned char answerTag, PaceBytes* answer)
{
    PaceBytes inner;
    if (tag != 0)
        PaceAppendObject(&inner, {tag}, value);
    PaceBytes data;
    PaceAppendObject(&data, {0x7C}, inner);
    if (data.size() > 255)
        return 1;
    PaceBytes command = {static_cast<unsigned char>(last ? 0x00 : 0x10), 0x86, 0x00, 0x00,
                         static_cast<unsigned char>(data.size())};
    command.insert(command.end(), data.begin(), data.end());
    command.push_back(0x00);
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    const int status = m_passport.PassportExchange(command.data(), command.size(), response, &length);
    if (status != 0x9000)
        return status;
    const unsigned char* outer = nullptr;
    const unsigned char* found = nullptr;
    std::uint32_t outerLength = 0, foundLength = 0;
    if (SmFindDataObject(response, static_cast<std::uint32_t>(length - 2), 0x7C, &outer, &outerLength) != 0 ||
        SmFindDataObject(outer, outerLength, answerTag, &found, &foundLength) != 0)
        return 1;
    answer->assign(found, found + foundLength);
    return status;
}

// Generic mapping: G' = s * G + H, H = our mapping key * the chip's point.
bool CPaceRun::Map(EcPoint* mapped)
{
    Bn key = m_curve.RandomScalar();
    EcPoint ours = key ? m_curve.Multiply(m_curve.Generator(), key.get()) : nullptr;
    if (!ours)
        return false;
    PaceBytes chipEncoded;
    const int status = GeneralAuthenticate(false, 0x81, m_curve.Encode(ours.get()), 0x82, &chipEncoded);
    if (status != 0x9000)
        return StepFailed("mapping", status);
    EcPoint chip = m_curve.Decode(chipEncoded);
    if (!chip) {
        m_failure = "the chip's mapping point is not on the curve";
        return false;
    }
    EcPoint h = chip ? m_curve.Multiply(chip.get(), key.get()) : nullptr;
    Bn s = m_curve.Scalar(m_nonce);
    EcPoint sG = s ? m_curve.Multiply(m_curve.Generator(), s.get()) : nullptr;
    if (!h || !sG)
        return false;
    *mapped = m_curve.Add(sG.get(), h.get());
    return *mapped != nullptr;
}

bool CPaceRun::AgreeKeys(const EC_POINT* generator, PaceBytes* ourPoint, PaceBytes* chipPoint)
{
    Bn key = m_curve.RandomScalar();
    EcPoint ours = key ? m_curve.Multiply(generator, key.get()) : nullptr;
    if (!ours)
        return false;
    *ourPoint = m_curve.Encode(ours.get());
    const int status = GeneralAuthenticate(false, 0x83, *ourPoint, 0x84, chipPoint);
    if (status != 0x9000)
        return StepFailed("key agreement", status);
    EcPoint chip = m_curve.Decode(*chipPoint);
    // The chip must not echo our own key back.
    if (!chip || m_curve.Equal(chip.get(), ours.get())) {
        m_failure = "the chip's ephemeral key is not usable";
        return false;
    }
    EcPoint shared = m_curve.Multiply(chip.get(), key.get());
    if (!shared)
        return false;
    PaceBytes secret = m_curve.X(shared.get());
    if (secret.empty())
        return false;
    m_ksEnc = PaceDeriveKey(m_protocol.cipher, secret, 1);
    m_ksMac = PaceDeriveKey(m_protocol.cipher, secret, 2);
    OPENSSL_cleanse(secret.data(), secret.size());
    return true;
}

PaceResult CPaceRun::Run(const std::string& password, bool can)
{
    PaceBytes key;
    if (!m_curve.Ok() || !PacePasswordKey(password, can, &key))
        return Fail(PaceResult::Failed, "the password or the curve cannot be used");
    m_kPi = PaceDeriveKey(m_protocol.cipher, key, 3);
    OPENSSL_cleanse(key.data(), key.size());

    int status = SetAuthenticationTemplate(can);
    if (status != 0x9000)
        return Fail(PaceResult::Failed, "MSE:Set AT " + AnswerText(status));
    PaceBytes z;
    status = GeneralAuthenticate(false, 0, {}, 0x80, &z);
    if (status != 0x9000)
        return Fail(PaceResult::Failed, "GENERAL AUTHENTICATE (nonce) " + AnswerText(status));
    if (!PaceDecryptNonce(m_protocol.cipher, m_kPi, z, &m_nonce))
        return Fail(PaceResult::Failed, "the encrypted nonce is not whole cipher blocks");
    EcPoint mapped;
    PaceBytes ourPoint, chipPoint;
    if (!Map(&mapped) || !AgreeKeys(mapped.get(), &ourPoint, &chipPoint)) {
        if (m_failure.empty())
            m_failure = "the elliptic-curve arithmetic failed";
        return PaceResult::Failed;
    }

    const PaceCipher cipher = m_protocol.cipher;
    const PaceBytes ourToken = PaceToken(cipher, m_ksMac, m_protocol.oid, chipPoint);
    PaceBytes chipToken;
    status = GeneralAuthenticate(true, 0x85, ourToken, 0x86, &chipToken);
    // A chip that derived other keys (another password) refuses our token
    // with a status word; a transport failure is not the password's fault.
    if (status >= 0x6000 && status <= 0x6FFF)
        return Fail(PaceResult::WrongPassword, "the chip refused the terminal's token (" +
                                                   AnswerText(status) + "): wrong password");
    if (status != 0x9000)
        return Fail(PaceResult::Failed, "GENERAL AUTHENTICATE (mutual authentication) " + AnswerText(status));
    const PaceBytes expected = PaceToken(cipher, m_ksMac, m_protocol.oid, ourPoint);
    if (expected.empty() || chipToken.size() != expected.size() ||
        SmCompareMac(expected.data(), chipToken.data(), 8) != 0)
        return Fail(PaceResult::WrongPassword, "the chip's token is wrong");
    m_passport.SetSecureMessaging(PaceSecureMessaging(cipher, m_ksEnc, m_ksMac));
    return PaceResult::Established;
}

} // namespace

PaceResult RunPace(RFPassport& passport, const PaceProtocol& protocol, const std::string& password,
                   bool can, std::string* failure)
{
    CPaceRun run(passport, protocol);
    const PaceResult result = run.Run(password, can);
    if (failure != nullptr)
        *failure = result == PaceResult::Established ? std::string() : run.Failure();
    return result;
}
