// The parts of an X.509 certificate that the sample-data generator and the
// verification tests make alike with OpenSSL: the extensions of a CSCA or a
// Document Signer certificate, the certificate as DER and PEM, a private
// key as PEM.
#pragma once

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <string>
#include <vector>

// One X.509v3 extension in OpenSSL's configuration syntax, issuer giving the
// authority key identifier.
inline void AddX509Extension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// The extensions of a self-signed CSCA (issuer null; its basic constraints
// given) or of a Document Signer certificate under issuer.
inline void AddSignerExtensions(X509* cert, X509* issuer, const char* cscaConstraints)
{
    X509* signer = issuer != nullptr ? issuer : cert;
    AddX509Extension(cert, signer, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        AddX509Extension(cert, signer, NID_basic_constraints, cscaConstraints);
        AddX509Extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddX509Extension(cert, signer, NID_authority_key_identifier, "keyid:always");
        AddX509Extension(cert, signer, NID_key_usage, "critical,digitalSignature");
    }
}

// The certificate's DER encoding; empty if it cannot be encoded.
inline std::vector<std::uint8_t> Der(X509* cert)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    std::vector<std::uint8_t> bytes(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return bytes;
}

// The text written into a memory BIO, which it frees.
inline std::string TakeBioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

inline std::string Pem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    return TakeBioText(bio);
}

// The private key as unencrypted PEM.
inline std::string PrivateKeyPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return TakeBioText(bio);
}
