// What this reader trusts to sign a travel document (README.md, "Signer
// policy"): the digests and key sizes of the Document Signer's signature and
// of the certificates above it, and the Document Signer certificate's profile.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

// Smallest keys trusted: RSA (PKCS#1 v1.5 and PSS) 2048 bits, elliptic
// curves of 224 bits (the order): about 112 bits of strength, and ICAO's
// own minimum for Document Signers.
constexpr int kMinRsaBits = 2048;
constexpr int kMinEcBits = 224;

// True for a digest trusted in signatures: SHA-1 (older genuine documents
// use it) and the SHA-2 family. MD5 and everything else is refused.
bool TrustedDigest(int digestNid);

// Empty when the key is of a trusted kind and size; otherwise why not
// ("RSA key of 1024 bits, below 2048").
std::string KeyRefusal(EVP_PKEY* key);

// Empty when cert may sign a security object: no CA certificate, and a key
// usage (when present) that allows digital signatures; a trusted key too.
std::string DocumentSignerRefusal(X509* cert);

// Empty when the certificate's own signature uses a trusted digest.
std::string CertificateSignatureRefusal(X509* cert);
