/*
 * Plays the chip in terminal authentication, keeping its own state beside an OpenPACE context that
 * does the cryptography. Restart supplies the chip's identifier and the terminal's key; then
 * SetDst and VerifyCertificate run as a pair for each certificate, and SetAt and GetChallenge must
 * both precede ExternalAuthenticate. Each accepted certificate narrows m_rights and becomes the
 * reference that the next SetDst has to name. ExternalAuthenticate resets the chain whatever the
 * outcome, and on success puts the collected rights back.
 */
#include "sim/TerminalAuthChip.h"

#include "sim/ChipCrypto.h"
#include "sim/SecureMessaging.h"

#include <eac/cv_cert.h>
#include <eac/eac.h>
#include <eac/ta.h>
#include <openssl/err.h>

#include <memory>
#include <mutex>

namespace {

constexpr std::uint16_t kOk = 0x9000;
constexpr std::uint16_t kFailed = 0x6300;
constexpr std::uint16_t kNoReference = 0x6A88;
constexpr std::uint16_t kNotNow = 0x6985;

struct CertFree {
    void operator()(CVC_CERT* c) const { CVC_CERT_free(c); }
};
using Cert = std::unique_ptr<CVC_CERT, CertFree>;

Cert Parse(const Bytes& der)
{
    // EAC_init must run before OpenPACE parses a certificate; the flag holds it to one run even
    // across several chips and threads.
    static std::once_flag once;
    std::call_once(once, [] { EAC_init(); });
    const unsigned char* p = der.data();
    Cert cert(CVC_d2i_CVC_CERT(nullptr, &p, static_cast<long>(der.size())));
    // A failed parse is reported by the null result alone, so its entries must not linger in
    // OpenSSL's error queue for a later call to find.
    ERR_clear_error();
    return cert;
}

std::string Text(const ASN1_STRING* s)
{
    return s == nullptr ? std::string()
                        : std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                      static_cast<std::size_t>(ASN1_STRING_length(s)));
}

// YYMMDD from six unpacked BCD digits.
std::string Date(const ASN1_OCTET_STRING* date)
{
    std::string out;
    if (date == nullptr || ASN1_STRING_length(date) != 6)
        return out;
    // Each byte holds one digit: 02 06 00 01 00 05 becomes "260105". The fixed width lets dates be
    // compared as strings.
    for (int i = 0; i < 6; ++i)
        out.push_back(static_cast<char>('0' + ASN1_STRING_get0_data(date)[i]));
    return out;
}

std::uint8_t RightsOf(const CVC_CERT* cert)
{
    // Only the last byte is used, as it holds the low bits that Rights() hands out.
    const ASN1_OCTET_STRING* auth = cert->body->chat->relative_authorization;
    return ASN1_STRING_get0_data(auth)[ASN1_STRING_length(auth) - 1];
}

// The reference object 83 of an MSE data field.
std::string Reference(const Bytes& data)
{
    // The length must cover the rest exactly: 83 03 41 42 43 gives "ABC". The empty string stands
    // for a malformed field, and callers refuse it.
    if (data.size() < 2 || data[0] != 0x83 || data[1] != data.size() - 2)
        return {};
    return std::string(data.begin() + 2, data.end());
}

}  // namespace

struct CTerminalAuthChip::Context {
    EAC_CTX* eac = EAC_CTX_new();
    ~Context() { EAC_CTX_clear_free(eac); }
};

CTerminalAuthChip::CTerminalAuthChip(Bytes cvca, std::string date) : m_cvca(std::move(cvca)), m_date(std::move(date))
{
    // If the anchor does not parse, m_cvcaChr stays empty and SetDst refuses every reference, so
    // no chain can start.
    Cert anchor = Parse(m_cvca);
    if (anchor) {
        m_cvcaChr = Text(anchor->body->certificate_holder_reference);
        if (m_date.empty())
            m_date = Date(anchor->body->certificate_effective_date);
    }
    Reset();
}

// Defined here because Context is only declared in the header, and unique_ptr needs the full type
// to delete it.
CTerminalAuthChip::~CTerminalAuthChip() = default;

// Drops the chain, the selection and the challenge, but leaves m_authenticated, the chip's date
// and the values given to Restart alone.
void CTerminalAuthChip::Reset()
{
    m_context = std::make_unique<Context>();
    EAC_CTX_init_ta(m_context->eac, nullptr, 0, m_cvca.data(), m_cvca.size());
    // The chip checks dates against its own date, below.
    TA_disable_checks(m_context->eac);
    ERR_clear_error();
    m_currentChr = m_cvcaChr;
    m_dstCar.clear();
    m_terminalChr.clear();
    // All bits set is the neutral start for the intersection: FF & 03 & 01 leaves 01.
    m_rights = 0xFF;
    m_challenge.clear();
    m_selected = false;
}

void CTerminalAuthChip::Restart(Bytes idPicc, Bytes terminalKeyComp)
{
    m_idPicc = std::move(idPicc);
    m_terminalKeyComp = std::move(terminalKeyComp);
    m_authenticated = false;
    Reset();
}

Bytes CTerminalAuthChip::CvcaFile() const
{
    Bytes file = {0x42, static_cast<std::uint8_t>(m_cvcaChr.size())};
    file.insert(file.end(), m_cvcaChr.begin(), m_cvcaChr.end());
    file.resize(36, 0x00);
    return file;
}

std::uint16_t CTerminalAuthChip::SetDst(const Bytes& data)
{
    const std::string car = Reference(data);
    if (car.empty() || car != m_currentChr)
        return kNoReference;
    m_dstCar = car;
    return kOk;
}

std::uint16_t CTerminalAuthChip::VerifyCertificate(const Bytes& data)
{
    // An empty m_idPicc means Restart has not supplied a run to authenticate in.
    if (m_dstCar.empty() || m_idPicc.empty())
        return kNotNow;
    // The command carries the certificate's content without its outer 7F21 header, which the
    // parser and the import below both need.
    Bytes der = {0x7F, 0x21};
    AppendBerLength(&der, data.size());
    der.insert(der.end(), data.begin(), data.end());
    Cert cert = Parse(der);
    if (!cert || Text(cert->body->certificate_authority_reference) != m_dstCar)
        return kFailed;
    const int role = CVC_get_role(cert->body->chat);
    // A certificate is still good on its expiry day: with the chip at 260105, expiry 260105 passes
    // and 260104 fails.
    const std::string expiry = Date(cert->body->certificate_expiration_date);
    const std::string effective = Date(cert->body->certificate_effective_date);
    // Expired by the chip's date (CVCA link certificates are taken regardless).
    if (role != CVC_CVCA && (expiry.empty() || expiry < m_date))
        return kFailed;
    // The import checks the signature against the chain so far. The chip's own state changes only
    // after it, so a refused certificate leaves the date, rights and current reference as they
    // were.
    if (TA_STEP2_import_certificate(m_context->eac, der.data(), der.size()) != 1) {
        ERR_clear_error();
        return kFailed;
    }
    // The chip's date moves forward with accepted CVCA and domestic DV certificates.
    if ((role == CVC_CVCA || role == CVC_DV) && effective > m_date)
        m_date = effective;
    m_rights &= RightsOf(cert.get());
    m_currentChr = Text(cert->body->certificate_holder_reference);
    // SetAt accepts this name alone, so a chain that ends in a CVCA or DV certificate cannot go on
    // to the signature.
    m_terminalChr = role == CVC_Terminal ? m_currentChr : std::string();
    // The selection is used up, and the next certificate needs its own SetDst.
    m_dstCar.clear();
    return kOk;
}

std::uint16_t CTerminalAuthChip::SetAt(const Bytes& data)
{
    const std::string chr = Reference(data);
    if (chr.empty() || chr != m_terminalChr)
        return kNoReference;
    m_selected = true;
    return kOk;
}

Bytes CTerminalAuthChip::GetChallenge(std::size_t length)
{
    m_challenge = RandomBytes(length);
    BUF_MEM* nonce = BUF_MEM_new();
    BUF_MEM_grow(nonce, m_challenge.size());
    std::copy(m_challenge.begin(), m_challenge.end(), nonce->data);
    TA_STEP4_set_nonce(m_context->eac, nonce);
    BUF_MEM_free(nonce);
    return m_challenge;
}

std::uint16_t CTerminalAuthChip::ExternalAuthenticate(const Bytes& signature)
{
    // GetChallenge hands out any length asked for, but only an 8-byte challenge can be answered
    // here.
    if (!m_selected || m_challenge.size() != 8)
        return kNotNow;
    auto buffer = [](const Bytes& bytes) {
        BUF_MEM* b = BUF_MEM_new();
        BUF_MEM_grow(b, bytes.size());
        std::copy(bytes.begin(), bytes.end(), b->data);
        return b;
    };
    BUF_MEM* comp = buffer(m_terminalKeyComp);
    BUF_MEM* id = buffer(m_idPicc);
    BUF_MEM* sig = buffer(signature);
    // The signature is checked over the chip's identifier, the nonce set by GetChallenge and the
    // terminal's compressed key.
    const int verified = TA_STEP6_verify(m_context->eac, comp, id, nullptr, sig);
    for (BUF_MEM* b : {comp, id, sig})
        BUF_MEM_free(b);
    ERR_clear_error();
    // Reset puts m_rights back to FF and drops the challenge, so the rights are held aside.
    // Another attempt needs the chain, SetAt and a challenge again.
    const std::uint8_t rights = m_rights;
    Reset();
    if (verified != 1)
        return kFailed;
    m_rights = rights;
    m_authenticated = true;
    return kOk;
}
