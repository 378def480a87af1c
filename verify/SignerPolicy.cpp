// The signer policy: digests, key sizes, the Document Signer's profile.
#include "verify/SignerPolicy.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

namespace {

// Gives text for NID_undef and for a number OpenSSL has no name for, so callers can append the
// result without a null test.
std::string DigestName(int nid)
{
    const char* name = nid != NID_undef ? OBJ_nid2sn(nid) : nullptr;
    return name != nullptr ? name : "an unknown digest";
}

} // namespace

bool TrustedDigest(int digestNid)
{
    switch (digestNid) {
    case NID_sha1:
    case NID_sha224:
    case NID_sha256:
    case NID_sha384:
    case NID_sha512:
        return true;
    default:
        return false;
    }
}

std::string KeyRefusal(EVP_PKEY* key)
{
    if (key == nullptr)
        return "no public key";
    const int bits = EVP_PKEY_get_bits(key);
    // The bits are the modulus size for RSA and the size of the group's order for elliptic curves:
    // a 2048-bit RSA key just passes, and P-256 counts as 256 against 224.
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
        if (bits < kMinRsaBits)
            return "RSA key of " + std::to_string(bits) + " bits, below " + std::to_string(kMinRsaBits);
        return {};
    case EVP_PKEY_EC:
        if (bits < kMinEcBits)
            return "elliptic-curve key of " + std::to_string(bits) + " bits, below " + std::to_string(kMinEcBits);
        return {};
    default:
        return "a key that is neither RSA nor elliptic-curve";
    }
}

std::string DocumentSignerRefusal(X509* cert)
{
    // Basic constraints cA TRUE make a CA certificate whatever its key
    // usage; X509_check_ca adds keyCertSign and the old forms.
    if ((X509_get_extension_flags(cert) & EXFLAG_CA) != 0 || X509_check_ca(cert) != 0)
        return "the Document Signer certificate is a CA certificate";
    // Without a key usage extension X509_get_key_usage returns all bits set, so such a certificate
    // passes this test.
    if ((X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE) == 0)
        return "the Document Signer certificate's key usage does not allow digital signatures";
    // A key that cannot be decoded comes back null, which KeyRefusal refuses.
    const std::string key = KeyRefusal(X509_get0_pubkey(cert));
    return key.empty() ? std::string() : "the Document Signer's " + key;
}

std::string CertificateSignatureRefusal(X509* cert)
{
    int digest = NID_undef;
    // For RSA-PSS the digest comes from the signature's parameters. A lookup that fails is refused
    // like an untrusted digest.
    if (X509_get_signature_info(cert, &digest, nullptr, nullptr, nullptr) != 1 || !TrustedDigest(digest))
        return "a certificate signed with " + DigestName(digest);
    return {};
}
