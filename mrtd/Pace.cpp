// The terminal side of PACE: each step one command, its answer checked
// before the next, every secret cleared when the run ends.
#include "mrtd/Pace.h"

#include "mrtd/AccessReport.h"
#include "mrtd/IntegratedMapping.h"
#include "mrtd/KaGroup.h"
#include "mrtd/PaceKeys.h"
#include "mrtd/RFPassport.h"
#include "mrtd/SecureMessaging.h"

#include "platform/Random.h"

#include <openssl/crypto.h>

namespace {

// The value of the data object with this tag in the dynamic authentication data.
bool Find(const PaceBytes& inner, unsigned char tag, PaceBytes* value)
{
    // Returns a copy of the value, so it does not depend on the lifetime of inner. When the tag is
    // absent, value is left as it was.
    const unsigned char* found = nullptr;
    std::uint32_t length = 0;
    if (SmFindDataObject(inner.data(), static_cast<std::uint32_t>(inner.size()), tag, &found, &length) != 0)
        return false;
    value->assign(found, found + length);
    return true;
}

// One protocol run, used once. Run() selects the protocol, fetches and decrypts the nonce, lets
// Map() replace the group's generator, agrees keys on the new generator and exchanges tokens. Each
// step leaves its result in the members for the next, so the order is fixed.
class CPaceRun {
public:
    CPaceRun(RFPassport& passport, const PaceProtocol& protocol)
        : m_passport(passport), m_protocol(protocol), m_group(StandardKaGroup(protocol.parameterId)) {}
    ~CPaceRun()
    {
        // Runs on every way out, so failed runs clear their keys and nonce too.
        for (PaceBytes* secret : {&m_kPi, &m_nonce, &m_ksEnc, &m_ksMac})
            OPENSSL_cleanse(secret->data(), secret->size());
    }

    PaceResult Run(const std::string& password, bool can, PaceSessionFacts* facts);
    // Why the run did not establish secure messaging, for the operator.
    const std::string& Failure() const { return m_failure; }

private:
    PaceResult Fail(PaceResult result, std::string why)
    {
        m_failure = std::move(why);
        return result;
    }
    // false after recording why the step failed (a status other than 9000).
    bool StepFailed(const char* step, int status)
    {
        m_failure = std::string("GENERAL AUTHENTICATE (") + step + ") " + AnswerText(status);
        return false;
    }
    int SetAuthenticationTemplate(bool can);
    // One GENERAL AUTHENTICATE: 7C { tag value } sent (nothing for tag 0),
    // the content of the answer's 7C taken.
    int GeneralAuthenticate(bool last, unsigned char tag, const PaceBytes& value, PaceBytes* inner);
    bool Map();
    bool MapGeneric();
    bool MapIntegrated();
    bool AgreeKeys(PaceBytes* ourKey, PaceBytes* chipKey);
    PaceResult Authenticate(const PaceBytes& ourKey, const PaceBytes& chipKey, PaceSessionFacts* facts);

    // Both references must outlive the run; RunPace keeps the run on its own stack for that
    // reason.
    RFPassport& m_passport;
    const PaceProtocol& m_protocol;
    // Null when the parameter ID is not supported, which Run() tests first. It carries the current
    // generator from the mapping to the key agreement.
    std::unique_ptr<CKaGroup> m_group;
    PaceBytes m_kPi, m_nonce, m_ksEnc, m_ksMac;
    // Filled by the generic mapping and kept because Authenticate() hands it on as evidence for
    // chip authentication mapping.
    PaceBytes m_chipMappingKey;
    std::string m_failure;
};

int CPaceRun::SetAuthenticationTemplate(bool can)
{
    PaceBytes data;
    PaceAppendObject(&data, {0x80}, m_protocol.oid);
    // Names the password the key comes from: 83 01 02 for a Card Access Number, 83 01 01 for the
    // MRZ.
    PaceAppendObject(&data, {0x83}, {static_cast<unsigned char>(can ? 0x02 : 0x01)});
    // The parameter ID is needed only when the chip offers the protocol
    // with more than one set of domain parameters.
    if (m_protocol.ambiguous)
        PaceAppendObject(&data, {0x84}, {static_cast<unsigned char>(m_protocol.parameterId)});
    PaceBytes command = {0x00, 0x22, 0xC1, 0xA4, static_cast<unsigned char>(data.size())};
    command.insert(command.end(), data.begin(), data.end());
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    // Only the status matters here; the response body is not used.
    return m_passport.PassportExchange(command.data(), command.size(), response, &length);
}

int CPaceRun::GeneralAuthenticate(bool last, unsigned char tag, const PaceBytes& value, PaceBytes* inner)
{
    PaceBytes objects;
    if (tag != 0)
        PaceAppendObject(&objects, {tag}, value);
    // With tag 0 the objects are empty and an empty 7C goes out, which is how the nonce is
    // requested.
    PaceBytes data;
    PaceAppendObject(&data, {0x7C}, objects);
    // Class byte 10 marks a command as part of a chain with more to follow; the last step clears
    // it to 00.
    PaceBytes command = {static_cast<unsigned char>(last ? 0x00 : 0x10), 0x86, 0x00, 0x00};
    // A public value of a 2048-bit field needs the extended length form.
    if (data.size() <= 255) {
        command.push_back(static_cast<unsigned char>(data.size()));
        command.insert(command.end(), data.begin(), data.end());
        command.push_back(0x00);
    } else {
        // Extended form: a zero byte, then the length in two bytes. Data of 264 bytes gives 00 01
        // 08, and the expected length at the end also takes two bytes.
        command.insert(command.end(), {0x00, static_cast<unsigned char>(data.size() >> 8),
                                       static_cast<unsigned char>(data.size())});
        command.insert(command.end(), data.begin(), data.end());
        command.insert(command.end(), {0x00, 0x00});
    }
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    const int status = m_passport.PassportExchange(command.data(), command.size(), response, &length);
    if (status != 0x9000)
        return status;
    const unsigned char* outer = nullptr;
    std::uint32_t outerLength = 0;
    // The search leaves out the last two bytes, the status word. An answer without 7C returns 1,
    // which cannot be confused with 9000 and is handled by the callers like any other failure.
    if (SmFindDataObject(response, static_cast<std::uint32_t>(length - 2), 0x7C, &outer, &outerLength) != 0)
        return 1;
    inner->assign(outer, outer + outerLength);
    return status;
}

// Generic mapping: G' = s * G + H, H = our mapping key * the chip's.
bool CPaceRun::MapGeneric()
{
    Bn key = m_group->RandomPrivate();
    // Must be computed before the mapping below, because this key pair belongs to the standard
    // generator.
    const PaceBytes ours = key ? m_group->PublicOf(key.get()) : PaceBytes{};
    PaceBytes inner;
    // Returns without setting m_failure; Run() then supplies the general arithmetic message.
    if (ours.empty())
        return false;
    const int status = GeneralAuthenticate(false, 0x81, ours, &inner);
    if (status != 0x9000)
        return StepFailed("mapping", status);
    if (!Find(inner, 0x82, &m_chipMappingKey))
        return StepFailed("mapping", 1);
    const PaceBytes h = m_group->Agree(key.get(), m_chipMappingKey);
    if (h.empty()) {
        m_failure = "the chip's mapping key is not usable";
        return false;
    }
    // The decrypted nonce is the scalar s. From here on PublicOf() works with the mapped
    // generator.
    return m_group->MapGeneric(m_nonce, h);
}

// Integrated mapping: G' = f_G(R_p(s, t)) with our nonce t.
bool CPaceRun::MapIntegrated()
{
    // Our nonce is as long as the cipher's key and is sent in the clear; the chip's nonce stays
    // secret.
    PaceBytes t(PaceKeyLength(m_protocol.cipher));
    CurrentRandom().Fill(t.data(), t.size());
    PaceBytes inner;
    const int status = GeneralAuthenticate(false, 0x81, t, &inner);
    if (status != 0x9000) {
        OPENSSL_cleanse(t.data(), t.size());
        return StepFailed("mapping", status);
    }
    // Both nonces together determine x, so neither side chooses the new generator alone.
    Bn x = IntegratedMappingField(m_protocol.cipher, m_nonce, t, m_group->Prime());
    OPENSSL_cleanse(t.data(), t.size());
    return x && m_group->MapIntegrated(x.get());
}

bool CPaceRun::Map()
{
    // Chip authentication mapping takes the generic branch as well; its extra data is only
    // examined in Authenticate().
    return m_protocol.mapping == PaceMapping::Integrated ? MapIntegrated() : MapGeneric();
}

bool CPaceRun::AgreeKeys(PaceBytes* ourKey, PaceBytes* chipKey)
{
    // A fresh key, separate from the mapping key, and valid only on the mapped generator, so Map()
    // must have succeeded.
    Bn key = m_group->RandomPrivate();
    *ourKey = key ? m_group->PublicOf(key.get()) : PaceBytes{};
    PaceBytes inner;
    if (ourKey->empty())
        return false;
    const int status = GeneralAuthenticate(false, 0x83, *ourKey, &inner);
    if (status != 0x9000)
        return StepFailed("key agreement", status);
    if (!Find(inner, 0x84, chipKey))
        return StepFailed("key agreement", 1);
    // The chip must not echo our own key back.
    if (m_group->Same(*chipKey, *ourKey)) {
        m_failure = "the chip's ephemeral key is not usable";
        return false;
    }
    // Agree() checks that the chip's key belongs to the group. Its result is an encoded element,
    // from which Secret() takes the part that feeds the key derivation.
    const PaceBytes shared = m_group->Agree(key.get(), *chipKey);
    PaceBytes secret = shared.empty() ? PaceBytes{} : m_group->Secret(shared);
    if (secret.empty())
        return false;
    // The last argument separates the keys drawn from one secret: 1 for encryption, 2 for the MAC.
    // Run() uses 3 for the key that decrypts the nonce.
    m_ksEnc = PaceDeriveKey(m_protocol.cipher, secret, 1);
    m_ksMac = PaceDeriveKey(m_protocol.cipher, secret, 2);
    OPENSSL_cleanse(secret.data(), secret.size());
    return true;
}

PaceResult CPaceRun::Authenticate(const PaceBytes& ourKey, const PaceBytes& chipKey, PaceSessionFacts* facts)
{
    const PaceCipher cipher = m_protocol.cipher;
    const unsigned char keyTag = m_group->PublicKeyTag();
    // Each side's token covers the other side's public key. Ours is computed over chipKey and the
    // expected one over ourKey, so returning our own token does not satisfy the check.
    const PaceBytes ourToken = PaceToken(cipher, m_ksMac, m_protocol.oid, keyTag, chipKey);
    PaceBytes inner, chipToken;
    const int status = GeneralAuthenticate(true, 0x85, ourToken, &inner);
    // A chip that derived other keys (another password) refuses our token
    // with a status word; a transport failure is not the password's fault.
    if (status >= 0x6000 && status <= 0x6FFF)
        return Fail(PaceResult::WrongPassword,
                    "the chip refused the terminal's token (" + AnswerText(status) + "): wrong password");
    if (status != 0x9000)
        return Fail(PaceResult::Failed, "GENERAL AUTHENTICATE (mutual authentication) " + AnswerText(status));
    if (!Find(inner, 0x86, &chipToken))
        return Fail(PaceResult::Failed, "GENERAL AUTHENTICATE (mutual authentication) " + AnswerText(1));
    const PaceBytes expected = PaceToken(cipher, m_ksMac, m_protocol.oid, keyTag, ourKey);
    // Sizes are compared first, so that a short token from the chip is refused before eight bytes
    // of it are read.
    if (expected.empty() || chipToken.size() != expected.size() ||
        SmCompareMac(expected.data(), chipToken.data(), 8) != 0)
        return Fail(PaceResult::WrongPassword, "the chip's token is wrong");
    std::optional<PaceCamEvidence> cam;
    if (m_protocol.mapping == PaceMapping::ChipAuthentication) {
        PaceBytes encrypted;
        cam.emplace();
        cam->parameterId = m_protocol.parameterId;
        cam->chipMappingKey = m_chipMappingKey;
        // The evidence is encrypted under the new session key, so it can only be opened after key
        // agreement. A failure here returns before secure messaging is switched on.
        if (!Find(inner, 0x8A, &encrypted) || !PaceCamDecrypt(m_ksEnc, encrypted, &cam->caIc))
            return Fail(PaceResult::Failed, "the chip authentication data of the mapping is missing or malformed");
    }
    // Comes after the last check that can fail, so the passport object gets new keys only from a
    // fully verified run. The facts are likewise written only on success.
    m_passport.SetSecureMessaging(PaceSecureMessaging(cipher, m_ksEnc, m_ksMac));
    if (facts != nullptr) {
        facts->protocol = m_protocol;
        facts->idPicc = m_group->Compress(chipKey);
        facts->terminalKeyComp = m_group->Compress(ourKey);
        facts->cam = std::move(cam);
    }
    return PaceResult::Established;
}

PaceResult CPaceRun::Run(const std::string& password, bool can, PaceSessionFacts* facts)
{
    PaceBytes key;
    // The group is tested first because every later step dereferences it.
    if (!m_group || !PacePasswordKey(password, can, &key))
        return Fail(PaceResult::Failed, "the password or the domain parameters cannot be used");
    m_kPi = PaceDeriveKey(m_protocol.cipher, key, 3);
    OPENSSL_cleanse(key.data(), key.size());

    int status = SetAuthenticationTemplate(can);
    if (status != 0x9000)
        return Fail(PaceResult::Failed, "MSE:Set AT " + AnswerText(status));
    PaceBytes inner, z;
    status = GeneralAuthenticate(false, 0, {}, &inner);
    // An answer without the nonce object is turned into status 1, so one test below reports both
    // kinds of failure.
    if (status == 0x9000 && !Find(inner, 0x80, &z))
        status = 1;
    if (status != 0x9000)
        return Fail(PaceResult::Failed, "GENERAL AUTHENTICATE (nonce) " + AnswerText(status));
    if (!PaceDecryptNonce(m_protocol.cipher, m_kPi, z, &m_nonce))
        return Fail(PaceResult::Failed, "the encrypted nonce is not whole cipher blocks");
    PaceBytes ourKey, chipKey;
    // Short-circuiting keeps AgreeKeys() from running on an unmapped generator.
    if (!Map() || !AgreeKeys(&ourKey, &chipKey)) {
        // Keeps a more precise reason if a step has recorded one.
        if (m_failure.empty())
            m_failure = "the key agreement's arithmetic failed";
        return PaceResult::Failed;
    }
    return Authenticate(ourKey, chipKey, facts);
}

} // namespace

PaceResult RunPace(RFPassport& passport, const PaceProtocol& protocol, const std::string& password,
                   bool can, std::string* failure)
{
    // The explicit null for facts selects the longer overload.
    return RunPace(passport, protocol, password, can, nullptr, failure);
}

PaceResult RunPace(RFPassport& passport, const PaceProtocol& protocol, const std::string& password,
                   bool can, PaceSessionFacts* facts, std::string* failure)
{
    CPaceRun run(passport, protocol);
    const PaceResult result = run.Run(password, can, facts);
    // The string is overwritten on success too, so no reason from an earlier attempt remains. It
    // is copied before run is destroyed.
    if (failure != nullptr)
        *failure = result == PaceResult::Established ? std::string() : run.Failure();
    return result;
}
