#include "verify/DocumentVerifier.h"

#include "verify/ActiveAuth.h"
#include "verify/MrzKeyCheck.h"
#include "verify/Sod.h"

#include "mrtd/RFPassport.h"
#include "platform/Random.h"

#include <cstring>

namespace {

constexpr unsigned short FID_DG1 = 0x0101;
constexpr unsigned short FID_DG16 = 0x0110;
constexpr std::uint32_t kFileCapacity = 65540;

bool IsDataGroup(unsigned short fileId)
{
    return fileId >= FID_DG1 && fileId <= FID_DG16;
}

HashCheck CheckHash(const LdsSecurityObject& lds, int number, const std::vector<std::uint8_t>& file)
{
    const auto listed = lds.dataGroups.find(number);
    if (lds.hash == nullptr || listed == lds.dataGroups.end())
        return HashCheck::NotInSod;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(file.data(), file.size(), digest, &size, lds.hash, nullptr) != 1)
        return HashCheck::Mismatch;
    return listed->second.size() == size && std::memcmp(listed->second.data(), digest, size) == 0
               ? HashCheck::Match
               : HashCheck::Mismatch;
}

} // namespace

void CDocumentVerifier::BeginDocument()
{
    m_order.clear();
    m_files.clear();
}

void CDocumentVerifier::OnFileRead(unsigned short fileId, const std::uint8_t* data, std::uint32_t length)
{
    if (IsDataGroup(fileId) && m_files.find(fileId) == m_files.end())
        m_order.push_back(fileId);
    m_files[fileId].assign(data, data + length);
}

const std::vector<std::uint8_t>* CDocumentVerifier::File(unsigned short fileId) const
{
    const auto it = m_files.find(fileId);
    return it == m_files.end() ? nullptr : &it->second;
}

VerifyReport CDocumentVerifier::Verify(RFPassport& session, const std::string& mrzKey)
{
    VerifyReport report;
    // Active authentication first: it may read DG14, which is then hashed too.
    report.activeAuth = ActiveAuthentication(session);

    SodContents sod;
    const std::vector<std::uint8_t>* sodFile = File(FID_SOD);
    const bool parsed = sodFile != nullptr && ParseSod(sodFile->data(), sodFile->size(), &sod);
    for (unsigned short fileId : m_order)
        report.hashes.emplace_back(fileId - 0x0100, CheckHash(sod.lds, fileId - 0x0100, m_files.at(fileId)));
    report.signatureValid = parsed && VerifySodSignature(sod);
    report.chain = m_csca.Check(sod.signer.get());

    const std::vector<std::uint8_t>* dg1 = File(FID_DG1);
    report.mrzKeyMatch = dg1 != nullptr && MrzKeyMatches(dg1->data(), dg1->size(), mrzKey);
    return report;
}

AaResult CDocumentVerifier::ActiveAuthentication(RFPassport& session)
{
    const std::vector<std::uint8_t>* dg15 = File(FID_DG15);
    if (dg15 == nullptr)
        return AaResult::NotSupported;
    PkeyPtr key = Dg15PublicKey(dg15->data(), dg15->size());
    if (!key)
        return AaResult::Invalid;
    const EVP_MD* ecdsaHash = nullptr;
    if (EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_EC) {
        // The hash of an ECDSA answer is named in DG14.
        if (File(FID_DG14) == nullptr) {
            std::vector<std::uint8_t> dg14(kFileCapacity);
            std::uint32_t length = 0;
            if (session.RF_Passport_ReadEF(FID_DG14, dg14.data(), &length, kFileCapacity) == 0)
                OnFileRead(FID_DG14, dg14.data(), length);
        }
        const std::vector<std::uint8_t>* dg14 = File(FID_DG14);
        ecdsaHash = dg14 != nullptr ? Dg14AaHash(dg14->data(), dg14->size()) : nullptr;
        if (ecdsaHash == nullptr)
            return AaResult::Invalid;
    }
    std::uint8_t challenge[AA_CHALLENGE_LENGTH];
    CurrentRandom().Fill(challenge, sizeof challenge);
    std::vector<std::uint8_t> signature;
    if (SendInternalAuthenticate(session, challenge, sizeof challenge, &signature) != 0x9000)
        return AaResult::Invalid;
    return VerifyAaSignature(key.get(), ecdsaHash, challenge, sizeof challenge, signature.data(), signature.size())
               ? AaResult::Valid
               : AaResult::Invalid;
}

int SendInternalAuthenticate(RFPassport& session, const std::uint8_t* challenge, std::size_t challengeLength,
                             std::vector<std::uint8_t>* signature)
{
    static constexpr unsigned char kHeader[4] = {0x00, 0x88, 0x00, 0x00};
    signature->assign(PASSPORT_RESPONSE_SIZE, 0);
    unsigned length = 0;
    int status = session.RF_Passport_SmTransmit(kHeader, challenge, static_cast<unsigned>(challengeLength), 256,
                                                signature->data(), static_cast<unsigned>(signature->size()),
                                                &length);
    // An answer without a signature is no answer.
    if (status == 0x9000 && length == 0)
        status = 1;
    signature->resize(status == 0x9000 ? length : 0);
    return status;
}
