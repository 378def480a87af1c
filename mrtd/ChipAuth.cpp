// The terminal side of chip authentication: one key agreement, the commands
// of the chosen form, and the switch of secure messaging.
#include "mrtd/ChipAuth.h"

#include "mrtd/PaceKeys.h"
#include "mrtd/RFPassport.h"
#include "mrtd/SecureMessaging.h"

#include <openssl/crypto.h>

namespace {

// Runs one chip authentication over the passport's current secure messaging and replaces that
// session with one keyed from a new shared secret. RunChipAuthentication chooses from the offer
// and hands the choice to a CChipAuthRun. Its Run method makes the ephemeral key and the secret,
// SendKeys delivers the public key, and SwitchKeys derives the session keys and tests the chip's
// proof. The paths through Run end in Finish, which completes the shared m_result. The old session
// stays in place until SwitchKeys installs the new one.
const unsigned char kLdsApplication[] = {0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};

// Serves a single run, as m_result and m_malformed are not reset. It keeps a reference to the
// passport, which must outlive it.
class CChipAuthRun {
public:
    CChipAuthRun(RFPassport& passport, ChipAuthChoice choice, ChipAuthForm form)
        : m_passport(passport), m_choice(std::move(choice)), m_form(form) {}
    // Wipes the shared secret on every way out of a run, early returns included.
    ~CChipAuthRun() { OPENSSL_cleanse(m_secret.data(), m_secret.size()); }

    ChipAuthResult Run();

private:
    // One protected command; 0x9000, the chip's status, or the exchange's.
    int Send(const unsigned char header[4], const PaceBytes& data, unsigned le, PaceBytes* answer);
    int SendKeys();
    ChipAuthResult Finish(ChipAuthOutcome outcome, ChipAuthReason reason, int status = 0);
    ChipAuthResult SwitchKeys(const PaceBytes& answer);

    RFPassport& m_passport;
    ChipAuthChoice m_choice;
    ChipAuthForm m_form;
    ChipAuthResult m_result;
    std::unique_ptr<CKaGroup> m_group;
    PaceBytes m_secret;
    PaceBytes m_answer;           // GENERAL AUTHENTICATE: the content of 7C
    bool m_malformed = false;     // its answer held no 7C
};

// The answer is filled whatever the status, so a caller has to test the status before using it.
int CChipAuthRun::Send(const unsigned char header[4], const PaceBytes& data, unsigned le, PaceBytes* answer)
{
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned length = 0;
    const int status = m_passport.RF_Passport_SmTransmitLong(header, data.data(),
                                                             static_cast<unsigned>(data.size()), le,
                                                             response, sizeof response, &length);
    if (answer != nullptr)
        answer->assign(response, response + length);
    return status;
}

// MSE:Set KAT {91 key, 84 key ID}, or MSE:Set AT {80 OID, 84 key ID} then
// GENERAL AUTHENTICATE {7C {80 key}} whose answer's 7C goes to m_answer.
int CChipAuthRun::SendKeys()
{
    const ChipAuthProtocol& protocol = m_choice.protocol;
    // Auto takes Set KAT only for 3DES in version 1; 3DES in version 2 goes the longer way,
    // because its nonce and token come back in the GENERAL AUTHENTICATE answer.
    const bool kat = m_form == ChipAuthForm::SetKat ||
                     (m_form == ChipAuthForm::Auto && protocol.cipher == PaceCipher::Tdes && protocol.version == 1);
    PaceBytes data;
    if (kat) {
        static const unsigned char setKat[4] = {0x00, 0x22, 0x41, 0xA6};
        PaceAppendObject(&data, {0x91}, m_result.terminalKey);
        if (!protocol.keyId.empty())
            PaceAppendObject(&data, {0x84}, protocol.keyId);
        return Send(setKat, data, 0, nullptr);
    }
    static const unsigned char setAt[4] = {0x00, 0x22, 0x41, 0xA4};
    PaceAppendObject(&data, {0x80}, protocol.oid);
    if (!protocol.keyId.empty())
        PaceAppendObject(&data, {0x84}, protocol.keyId);
    // The chip must accept the protocol and key choice before the public key is sent, so a refusal
    // here ends the exchange.
    const int status = Send(setAt, data, 0, nullptr);
    if (status != 0x9000)
        return status;
    static const unsigned char authenticate[4] = {0x00, 0x86, 0x00, 0x00};
    PaceBytes inner, objects;
    PaceAppendObject(&inner, {0x80}, m_result.terminalKey);
    PaceAppendObject(&objects, {0x7C}, inner);
    PaceBytes answer;
    const int answered = Send(authenticate, objects, 256, &answer);
    if (answered != 0x9000)
        return answered;
    const unsigned char* value = nullptr;
    std::uint32_t length = 0;
    // value points into the local answer, hence the copy into m_answer below.
    if (SmFindDataObject(answer.data(), static_cast<std::uint32_t>(answer.size()), 0x7C, &value, &length) != 0) {
        // The 1 returned here lies outside 0x6000 to 0x6FFF, so Run reports a failure and not a
        // refusal; the flag makes the reason WrongAnswer instead of Transport.
        m_malformed = true;
        return 1;
    }
    m_answer.assign(value, value + length);
    return 0x9000;
}

// Returns a copy of m_result, so the protocol and any terminal keys set so far are reported with
// failures too.
ChipAuthResult CChipAuthRun::Finish(ChipAuthOutcome outcome, ChipAuthReason reason, int status)
{
    m_result.outcome = outcome;
    m_result.reason = reason;
    m_result.status = status;
    return m_result;
}

// Version 2 checks the chip's token before the session is replaced. Version 1 has no token and
// must replace the session first, then see whether the chip can follow.
ChipAuthResult CChipAuthRun::SwitchKeys(const PaceBytes& answer)
{
    const PaceCipher cipher = m_choice.protocol.cipher;
    PaceBytes nonce, token;
    // Object 81 is the nonce and 82 the token; both are required. In version 1 the nonce stays
    // empty and goes into the derivation that way.
    if (m_choice.protocol.version == 2) {
        const unsigned char* value = nullptr;
        std::uint32_t length = 0;
        const auto size = static_cast<std::uint32_t>(answer.size());
        if (SmFindDataObject(answer.data(), size, 0x81, &value, &length) != 0)
            return Finish(ChipAuthOutcome::Failed, ChipAuthReason::WrongAnswer);
        nonce.assign(value, value + length);
        if (SmFindDataObject(answer.data(), size, 0x82, &value, &length) != 0)
            return Finish(ChipAuthOutcome::Failed, ChipAuthReason::WrongAnswer);
        token.assign(value, value + length);
    }
    // The two keys come from the same secret and nonce and differ only by the last argument: 1 for
    // encryption, 2 for the MAC.
    PaceBytes ksEnc = PaceDeriveKey(cipher, m_secret, nonce, 1);
    PaceBytes ksMac = PaceDeriveKey(cipher, m_secret, nonce, 2);
    if (m_choice.protocol.version == 2) {
        // T_PICC = MAC(KS_mac, our public key data object).
        const PaceBytes expected =
            PaceToken(cipher, ksMac, m_choice.protocol.oid, m_group->PublicKeyTag(), m_result.terminalKey);
        // An empty expected token means it could not be computed, and must not match an empty one
        // from the chip. The sizes are compared first so that SmCompareMac reads within both
        // buffers.
        if (expected.empty() || token.size() != expected.size() ||
            SmCompareMac(expected.data(), token.data(), static_cast<unsigned>(token.size())) != 0) {
            OPENSSL_cleanse(ksEnc.data(), ksEnc.size());
            OPENSSL_cleanse(ksMac.data(), ksMac.size());
            return Finish(ChipAuthOutcome::Failed, ChipAuthReason::WrongAnswer);
        }
    }
    // From here the earlier session is gone, even if the version 1 test below fails.
    m_passport.SetSecureMessaging(PaceSecureMessaging(cipher, ksEnc, ksMac));
    OPENSSL_cleanse(ksEnc.data(), ksEnc.size());
    OPENSSL_cleanse(ksMac.data(), ksMac.size());
    if (m_choice.protocol.version == 2)
        return Finish(ChipAuthOutcome::Authenticated, ChipAuthReason::None, 0x9000);
    // Version 1 proves the chip implicitly: it answers under the new keys.
    static const unsigned char select[4] = {0x00, 0xA4, 0x04, 0x0C};
    // Selecting the application serves as the test command: a chip without the same secret cannot
    // give an answer that verifies under the new keys.
    const int status = Send(select, PaceBytes(kLdsApplication, kLdsApplication + sizeof kLdsApplication), 0, nullptr);
    if (status != 0x9000)
        return Finish(ChipAuthOutcome::Failed, ChipAuthReason::NoAnswerUnderNewKeys, status);
    return Finish(ChipAuthOutcome::Authenticated, ChipAuthReason::None, status);
}

ChipAuthResult CChipAuthRun::Run()
{
    m_result.protocol = m_choice.protocol;
    PaceBytes chipKey;
    // The group is kept as a member because SwitchKeys needs its public key tag for the token.
    m_group = ChipAuthKeyGroup(m_choice.key, &chipKey);
    if (!m_group)
        return Finish(ChipAuthOutcome::NotSupported, ChipAuthReason::NoChipAuthentication);
    if (m_form == ChipAuthForm::SetKat && m_choice.protocol.cipher != PaceCipher::Tdes)
        return Finish(ChipAuthOutcome::NotSupported, ChipAuthReason::NoChipAuthentication);
    // A failed key draw leaves both values below empty, so it ends in the same UnusableKey result
    // as a chip key that Agree turns down.
    Bn key = m_group->RandomPrivate();
    m_result.terminalKey = key ? m_group->PublicOf(key.get()) : PaceBytes{};
    const PaceBytes shared = key ? m_group->Agree(key.get(), chipKey) : PaceBytes{};
    if (m_result.terminalKey.empty() || shared.empty())
        return Finish(ChipAuthOutcome::Failed, ChipAuthReason::UnusableKey);
    m_secret = m_group->Secret(shared);
    // Stored before anything is sent, so it is in the result even when the chip refuses.
    m_result.terminalKeyComp = m_group->Compress(m_result.terminalKey);

    const int status = SendKeys();
    // A status word inside verified secure messaging is the chip's refusal;
    // its session goes on. Anything else broke the exchange.
    if (status >= 0x6000 && status <= 0x6FFF)
        return Finish(ChipAuthOutcome::Refused, ChipAuthReason::ChipRefused, status);
    if (status != 0x9000)
        return Finish(ChipAuthOutcome::Failed,
                      m_malformed ? ChipAuthReason::WrongAnswer : ChipAuthReason::Transport,
                      status);
    return SwitchKeys(m_answer);
}

} // namespace

// Without a usable choice the default result is returned, NotSupported with NoChipAuthentication,
// and no command goes to the chip.
ChipAuthResult RunChipAuthentication(RFPassport& passport, const ChipAuthOffer& offer, ChipAuthForm form)
{
    const std::optional<ChipAuthChoice> choice = ChooseChipAuthentication(offer);
    if (!choice) {
        ChipAuthResult result;
        return result;
    }
    CChipAuthRun run(passport, *choice, form);
    return run.Run();
}
