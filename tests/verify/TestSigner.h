// Certificates, keys and signed EF.SOD files made with OpenSSL for the
// verification tests (an independent signer: never our own code).
#pragma once

#include "sim/datagen/X509Parts.h"
#include "verify/OpenSslPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

enum class SignerKind { RsaPkcs1, RsaPss, Ecdsa };

PkeyPtr NewKey(SignerKind kind);
// issuer/issuerKey null: self-signed CA. validDays may be negative (expired).
X509Ptr NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                       long validFromDays = -1, long validDays = 3650);

Bytes Sha(const EVP_MD* md, const Bytes& data);
// DER of an LDSSecurityObject (version 0) with the given hash algorithm.
Bytes LdsSecurityObjectDer(const EVP_MD* md, const std::map<int, Bytes>& hashes);
// A SignedData of content (content type OID text), tag 77 around it when sod.
Bytes SignedData(const Bytes& content, const char* contentType, X509* cert, EVP_PKEY* key, SignerKind kind,
                 const EVP_MD* digest, bool sod);
Bytes Tlv(std::uint8_t tag, const Bytes& value);
