/*
 * Collects the files of one document and turns them into a report on hashes, signature, chain, MRZ
 * key and chip checks. BeginDocument clears the state, OnFileRead stores each file, and
 * NextFileNeeded names what is still wanted. ActiveAuthenticate must run once DG15 is stored, and
 * DG14 too for an EC key; Verify then draws the results together. The security object is parsed on
 * first use and cached until EF.SOD is stored again.
 */
#include "verify/DocumentVerifier.h"

#include "verify/ActiveAuth.h"
#include "verify/MrzKeyCheck.h"

#include "mrtd/RFPassport.h"
#include "platform/Random.h"

#include <cstring>

namespace {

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
    // A failed digest counts as a mismatch, so an error can never pass for a good hash.
    if (EVP_Digest(file.data(), file.size(), digest, &size, lds.hash, nullptr) != 1)
        return HashCheck::Mismatch;
    // The listed length is compared first, which keeps memcmp inside the stored value.
    return listed->second.size() == size && std::memcmp(listed->second.data(), digest, size) == 0
               ? HashCheck::Match
               : HashCheck::Mismatch;
}

bool IsEcKey(const std::vector<std::uint8_t>& dg15)
{
    PkeyPtr key = Dg15PublicKey(dg15.data(), dg15.size());
    return key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_EC;
}

// A transmit that failed (a PC/SC code) or secure messaging that failed:
// the link broke, the chip's answer was never seen.
bool LinkBroke(const RFPassport& session, int status)
{
    // Status words of a chip fit in 16 bits: 0x6982 is a refusal by the chip, while a negative
    // value or one above 0xFFFF comes from the transport.
    return session.SecureMessagingAborted() || status < 0 || status > 0xFFFF;
}

} // namespace

void CDocumentVerifier::BeginDocument()
{
    m_order.clear();
    m_files.clear();
    m_sod.reset();
    m_sodParsed = false;
    m_aa = AaResult::NotSupported;
    m_aaDone = false;
    m_ca = CaResult::NotOffered;
    m_ta = TaResult::NotAsked;
}

void CDocumentVerifier::OnFileRead(unsigned short fileId, const std::uint8_t* data, std::uint32_t length)
{
    // A group read twice keeps its first place in m_order, and only its bytes are replaced, so the
    // report lists it once.
    if (IsDataGroup(fileId) && m_files.find(fileId) == m_files.end())
        m_order.push_back(fileId);
    m_files[fileId].assign(data, data + length);
    // The cached parse belongs to the old bytes. The next call of Sod() replaces it, so pointers
    // from earlier calls must not be kept.
    if (fileId == FID_SOD)
        m_sodParsed = false;
}

const std::vector<std::uint8_t>* CDocumentVerifier::File(unsigned short fileId) const
{
    const auto it = m_files.find(fileId);
    return it == m_files.end() ? nullptr : &it->second;
}

const SodContents* CDocumentVerifier::Sod() const
{
    if (!m_sodParsed) {
        // Set before parsing, so a missing or malformed EF.SOD is remembered as well and not
        // parsed again on each call.
        m_sodParsed = true;
        m_sod.reset();
        const std::vector<std::uint8_t>* file = File(FID_SOD);
        SodContents parsed;
        if (file != nullptr && ParseSod(file->data(), file->size(), &parsed))
            m_sod = std::move(parsed);
    }
    return m_sod ? &*m_sod : nullptr;
}

// The answer depends only on what is stored, so a file that could not be read is named again on
// the next call. The caller has to end such a loop.
std::optional<unsigned short> CDocumentVerifier::NextFileNeeded() const
{
    // EF.COM is not signed: what the security object lists counts.
    const SodContents* sod = Sod();
    if (SodLists(14) && File(FID_DG14) == nullptr)
        return FID_DG14;
    for (const unsigned short fileId : {FID_DG1, FID_DG15}) {
        // The low byte of the file identifier is the group number: 0x010F - 0x0100 = 15.
        if (sod != nullptr && sod->lds.dataGroups.count(fileId - 0x0100) != 0 && File(fileId) == nullptr)
            return fileId;
    }
    // The hash of an ECDSA answer is named in DG14.
    const std::vector<std::uint8_t>* dg15 = File(FID_DG15);
    // Reached when the security object does not list DG14 or could not be parsed. A malformed DG15
    // is not an EC key here and asks for nothing more.
    if (dg15 != nullptr && File(FID_DG14) == nullptr && IsEcKey(*dg15))
        return FID_DG14;
    return std::nullopt;
}

bool CDocumentVerifier::SodLists(int dataGroup) const
{
    const SodContents* sod = Sod();
    return sod != nullptr && sod->lds.dataGroups.count(dataGroup) != 0;
}

bool CDocumentVerifier::HasActiveAuthenticationKey() const
{
    return File(FID_DG15) != nullptr;
}

// Returns 0 once there is a verdict, which is then in m_aa, and a nonzero value when the link
// broke and the chip could not be judged.
int CDocumentVerifier::ActiveAuthenticate(RFPassport& session)
{
    const std::vector<std::uint8_t>* dg15 = File(FID_DG15);
    m_aaDone = true;
    m_aa = AaResult::NotSupported;
    if (dg15 == nullptr)
        return 0;
    // Set in advance, so each later return of 0 without a verified signature leaves Invalid: an
    // unreadable key, no hash for an EC key, a refusal or a wrong answer.
    m_aa = AaResult::Invalid;
    PkeyPtr key = Dg15PublicKey(dg15->data(), dg15->size());
    if (!key)
        return 0;
    const EVP_MD* ecdsaHash = nullptr;
    if (EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_EC) {
        const std::vector<std::uint8_t>* dg14 = File(FID_DG14);
        ecdsaHash = dg14 != nullptr ? Dg14AaHash(dg14->data(), dg14->size()) : nullptr;
        if (ecdsaHash == nullptr)
            return 0;
    }
    if (session.SecureMessagingAborted()) {
        m_aa = AaResult::NotChecked;
        return 1;
    }
    std::uint8_t challenge[AA_CHALLENGE_LENGTH];
    // A fresh challenge for each run, so that a recorded answer to an earlier one does not verify.
    CurrentRandom().Fill(challenge, sizeof challenge);
    std::vector<std::uint8_t> signature;
    const int status = SendInternalAuthenticate(session, challenge, sizeof challenge, &signature);
    // A broken link says nothing about the chip, so the result is NotChecked and not Invalid.
    if (status != 0x9000 && LinkBroke(session, status)) {
        m_aa = AaResult::NotChecked;
        return status;
    }
    // A chip that holds DG15 and refuses, or answers nothing, is no genuine chip.
    if (status == 0x9000 && VerifyAaSignature(key.get(), ecdsaHash, challenge, sizeof challenge, signature.data(),
                                              signature.size()))
        m_aa = AaResult::Valid;
    return 0;
}

// complete tells a whole read from one that broke off. What is missing after a whole read counts
// against the document; after a broken one it is mostly reported as NotChecked.
VerifyReport CDocumentVerifier::Verify(const std::string& mrzKey, bool complete)
{
    VerifyReport report;
    report.complete = complete;
    const SodContents* sod = Sod();
    report.activeAuth = ActiveAuthenticationResult(sod, complete);
    report.chipAuth = m_ca;
    report.terminalAuth = m_ta;
    for (const unsigned short fileId : {FID_DG3, FID_DG4}) {
        // Only the group number and size are reported, not the content.
        if (const std::vector<std::uint8_t>* file = File(fileId))
            report.biometrics.emplace_back(fileId - 0x0100, file->size());
    }
    // Stands in when there is no parsed security object: it lists no groups, so hashes come out as
    // NotInSod, and the null signer lets Check still give a result.
    const SodContents empty;
    const SodContents& contents = sod != nullptr ? *sod : empty;
    const bool sodRead = File(FID_SOD) != nullptr;
    for (unsigned short fileId : m_order) {
        const int number = fileId - 0x0100;
        report.hashes.emplace_back(number, !sodRead && !complete ? HashCheck::NotChecked
                                                                 : CheckHash(contents.lds, number, m_files.at(fileId)));
    }

    if (!sodRead && !complete) {
        report.signature = SignatureCheck::NotChecked;
        report.chain = ChainResult::NotChecked;
    } else {
        std::string signatureRefusal;
        std::string chainRefusal;
        const bool valid = sod != nullptr && VerifySodSignature(*sod, &signatureRefusal);
        report.signature = valid ? SignatureCheck::Valid : SignatureCheck::Invalid;
        // The chain is checked even when the signature is invalid, so the report shows the two
        // results separately.
        report.chain = m_csca.Check(contents.signer.get(), &chainRefusal);
        // Remarks on the security object are passed on only when its signature holds.
        if (valid) {
            report.notes = contents.quirks;
            if (!contents.signerMismatch.empty())
                report.notes.push_back(contents.signerMismatch + "; the one certificate in EF.SOD verifies the signature");
        }
        for (const std::string& refusal : {signatureRefusal, chainRefusal}) {
            if (!refusal.empty())
                report.notes.push_back("refused by the signer policy: " + refusal);
        }
    }

    const std::vector<std::uint8_t>* dg1 = File(FID_DG1);
    // Without a key there is nothing to compare. With a key, a missing DG1 is a mismatch after a
    // whole read but NotChecked after a broken one.
    if (mrzKey.empty() || (dg1 == nullptr && !complete))
        report.mrzKey = MrzCheck::NotChecked;
    else
        report.mrzKey = dg1 != nullptr && MrzKeyMatches(dg1->data(), dg1->size(), mrzKey) ? MrzCheck::Match
                                                                                            : MrzCheck::Mismatch;
    return report;
}

AaResult CDocumentVerifier::ActiveAuthenticationResult(const SodContents* sod, bool complete) const
{
    // An attempt already made takes precedence over anything inferred from the stored files.
    if (m_aaDone)
        return m_aa;
    // DG15 arrived but the read broke before the chip was asked.
    if (File(FID_DG15) != nullptr)
        return AaResult::NotChecked;
    // A whole read reads DG15 whenever the security object lists it.
    if (complete || (sod != nullptr && sod->lds.dataGroups.count(15) == 0))
        return AaResult::NotSupported;
    // The read broke off, and the security object either lists DG15 or is not available, so
    // support for active authentication stays open.
    return AaResult::NotChecked;
}

int SendInternalAuthenticate(RFPassport& session, const std::uint8_t* challenge, std::size_t challengeLength,
                             std::vector<std::uint8_t>* signature)
{
    static constexpr unsigned char kHeader[4] = {0x00, 0x88, 0x00, 0x00};
    // The buffer gets its full size before the call, since the answer is written straight into it,
    // and is cut to the real length afterwards.
    signature->assign(PASSPORT_RESPONSE_SIZE, 0);
    unsigned length = 0;
    int status = session.RF_Passport_SmTransmit(kHeader, challenge, static_cast<unsigned>(challengeLength), 256,
                                                signature->data(), static_cast<unsigned>(signature->size()),
                                                &length);
    // An answer without a signature is no answer.
    if (status == 0x9000 && length == 0)
        status = 1;
    // The status 1 set for an empty answer lies in the status word range, so LinkBroke does not by
    // itself take it for a broken link and the verdict stays Invalid. On any status but 0x9000 the
    // caller gets an empty signature.
    signature->resize(status == 0x9000 ? length : 0);
    return status;
}
