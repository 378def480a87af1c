// Issuer selection by key and chain verification. OpenSSL 3 refuses a
// certificate whose EC key has explicitly encoded domain parameters
// (X509_V_ERR_EC_KEY_EXPLICIT_PARAMS): such parameters could describe a
// weak curve or a chosen generator. Many CSCAs and Document Signers encode
// brainpool and NIST curves that way, so the verify callback accepts that
// one error, and only when the parameters equal a named curve's.
#include "verify/ChainBuilding.h"

#include "verify/SignerPolicy.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace {

struct EcGroupFree {
    void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};

bool SameKeyIdentifier(X509* documentSigner, X509* issuer, bool* bothPresent)
{
    const ASN1_OCTET_STRING* authority = X509_get0_authority_key_id(documentSigner);
    const ASN1_OCTET_STRING* subject = X509_get0_subject_key_id(issuer);
    *bothPresent = authority != nullptr && subject != nullptr;
    return *bothPresent && ASN1_OCTET_STRING_cmp(authority, subject) == 0;
}

int AcceptNamedExplicitCurve(int ok, X509_STORE_CTX* context)
{
    if (ok == 0 && X509_STORE_CTX_get_error(context) == X509_V_ERR_EC_KEY_EXPLICIT_PARAMS &&
        ExplicitParametersOfNamedCurve(X509_STORE_CTX_get_current_cert(context))) {
        X509_STORE_CTX_set_error(context, X509_V_OK);
        return 1;
    }
    return ok;
}

std::string PolicyRefusal(STACK_OF(X509)* chain)
{
    const int count = sk_X509_num(chain);
    for (int i = 0; i < count; ++i) {
        X509* cert = sk_X509_value(chain, i);
        const std::string key = KeyRefusal(X509_get0_pubkey(cert));
        if (!key.empty())
            return (i == 0 ? "the Document Signer's " : "the CSCA's ") + key;
        // The trust anchor's own signature is not what vouches for it.
        if (i + 1 < count) {
            const std::string signature = CertificateSignatureRefusal(cert);
            if (!signature.empty())
                return signature;
        }
    }
    return {};
}

} // namespace

std::vector<X509*> IssuersOf(X509* documentSigner, const std::vector<X509Ptr>& certs, bool* claimed)
{
    *claimed = false;
    std::vector<X509*> issuers;
    for (const X509Ptr& cert : certs) {
        if (X509_NAME_cmp(X509_get_subject_name(cert.get()), X509_get_issuer_name(documentSigner)) != 0)
            continue;
        bool bothPresent = false;
        const bool sameId = SameKeyIdentifier(documentSigner, cert.get(), &bothPresent);
        if (bothPresent && !sameId)
            continue;   // another key of the same name: a CSCA before or after a key change
        EVP_PKEY* key = X509_get0_pubkey(cert.get());
        if (key != nullptr && X509_verify(documentSigner, key) == 1)
            issuers.push_back(cert.get());
        else if (sameId)
            *claimed = true;
    }
    ERR_clear_error();
    return issuers;
}

bool VerifyChain(X509* documentSigner, const std::vector<X509*>& issuers, std::string* refusal, std::time_t at)
{
    refusal->clear();
    X509StorePtr store(X509_STORE_new());
    for (X509* issuer : issuers)
        X509_STORE_add_cert(store.get(), issuer);
    // Every configured CSCA is a trust anchor, link certificates included.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    X509_STORE_set_verify_cb(store.get(), AcceptNamedExplicitCurve);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    bool valid = context != nullptr && X509_STORE_CTX_init(context, store.get(), documentSigner, nullptr) == 1;
    if (valid && at != 0)
        X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context), at);
    valid = valid && X509_verify_cert(context) == 1;
    if (valid) {
        *refusal = PolicyRefusal(X509_STORE_CTX_get0_chain(context));
        valid = refusal->empty();
    }
    X509_STORE_CTX_free(context);
    return valid;
}

bool ExplicitParametersOfNamedCurve(X509* cert)
{
    X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(cert);
    X509_ALGOR* algorithm = nullptr;
    if (publicKey == nullptr || X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &algorithm, publicKey) != 1)
        return false;
    const ASN1_OBJECT* oid = nullptr;
    int type = 0;
    const void* value = nullptr;
    X509_ALGOR_get0(&oid, &type, &value, algorithm);
    if (OBJ_obj2nid(oid) != NID_X9_62_id_ecPublicKey || type != V_ASN1_SEQUENCE)
        return false;
    const auto* parameters = static_cast<const ASN1_STRING*>(value);
    const unsigned char* p = ASN1_STRING_get0_data(parameters);
    std::unique_ptr<EC_GROUP, EcGroupFree> group(d2i_ECPKParameters(nullptr, &p, ASN1_STRING_length(parameters)));
    const bool named = group && EC_GROUP_check_named_curve(group.get(), 0, nullptr) != NID_undef;
    ERR_clear_error();
    return named;
}
