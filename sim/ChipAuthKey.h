// The chip's static key of chip authentication (and of PACE's chip
// authentication mapping), whose public half DG14 carries: EC or DH, on
// OpenSSL. A cloned chip has DG14's public key but not its private key:
// it answers with another key of the same group.
#pragma once

#include "sim/Bytes.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

class CChipAuthKey {
public:
    // A PEM private key; with clone, a fresh key of the same group instead.
    static std::shared_ptr<const CChipAuthKey> Load(const std::string& path, bool clone, std::string* error);
    // Takes the key.
    static std::shared_ptr<const CChipAuthKey> Adopt(EVP_PKEY* key);
    ~CChipAuthKey();

    bool Ec() const;
    EVP_PKEY* Key() const { return m_key; }
    // K for the terminal's ephemeral public value: the x coordinate of the
    // shared point, or the shared value padded to the length of p (OpenSSL's
    // key derivation); empty when the value is no valid public key of the group.
    Bytes Agree(const Bytes& terminalPublic) const;

private:
    explicit CChipAuthKey(EVP_PKEY* key) : m_key(key) {}
    EVP_PKEY* m_key;
};
