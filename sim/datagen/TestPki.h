// The test public-key infrastructure of the sample data, made afresh by
// every run of the generator (no private key is kept in the sources): a
// CSCA, a Document Signer under it that signs each EF.SOD, and the chip's
// active-authentication key of the specimen documents.
#pragma once

#include "sim/datagen/DataWriter.h"

#include <map>

// DG15 with the chip's active-authentication public key (RSA 1024).
ByteString ChipDg15();
// EF.SOD: the LDS security object (SHA-256 of each data group) in a CMS
// SignedData signed by the Document Signer (ECDSA P-256 with SHA-256),
// which carries the Document Signer certificate.
ByteString SignedSod(const std::map<int, ByteString>& dataGroups);
// Beside a data set: csca.pem (the CSCA certificate) and aa-key.pem (the
// chip's active-authentication private key, for the virtual reader).
bool WriteTrustFiles(const std::string& dir);
// Beside a data set without active authentication: csca.pem alone.
bool WriteCsca(const std::string& dir);
// A data set whose chip authenticates with ECDSA (P-256): DG1, DG2 and DG11
// of the folder from, a DG14 naming ecdsa-with-SHA256 for active
// authentication, a DG15 with the EC key, EF.COM and EF.SOD to match.
bool WriteEcdsaDataSet(const std::string& dir, const std::string& from);
// The CSCA inputs of the tests, into dir: csca.pem, csca.der, masterlist.ml
// (an ICAO master list holding the CSCA), other-csca.pem (another issuer's
// name) and impostor-csca.pem (the CSCA's name on another key).
bool WriteCscaInputs(const std::string& dir);
