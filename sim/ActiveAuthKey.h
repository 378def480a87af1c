// The chip's active-authentication key: INTERNAL AUTHENTICATE signs the
// terminal's challenge. RSA answers with ISO/IEC 9796-2 scheme 1 (SHA-1,
// trailer BC); an EC key answers with a plain r || s ECDSA over SHA-256.
#pragma once

#include "sim/Bytes.h"

#include <memory>
#include <string>

class CActiveAuthKey {
public:
    ~CActiveAuthKey();
    CActiveAuthKey(const CActiveAuthKey&) = delete;
    CActiveAuthKey& operator=(const CActiveAuthKey&) = delete;

    // The private key of a PEM file; with clone, a fresh key of the same
    // kind and size instead (a cloned chip: DG15 no longer fits it).
    static std::unique_ptr<CActiveAuthKey> Load(const std::string& pemPath, bool clone, std::string* error);

    // Answer to the plain form of INTERNAL AUTHENTICATE (CLA INS P1 P2 Lc
    // data Le): the signature and 9000, or a status word alone.
    Bytes Answer(const Bytes& plain) const;

private:
    explicit CActiveAuthKey(void* key) : m_key(key) {}
    Bytes SignIso9796(const Bytes& challenge) const;
    Bytes SignEcdsa(const Bytes& challenge) const;
    void* m_key;   // EVP_PKEY
};
