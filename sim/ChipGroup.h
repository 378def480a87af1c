// The chip's Diffie-Hellman groups for PACE and chip authentication, on
// OpenSSL: a curve of the standardised domain parameters 8 to 18 or of a
// key, or a prime field (RFC 5114 groups 0 to 2, or a key's parameters).
// Elements travel as an uncompressed point or an unsigned integer.
#pragma once

#include "sim/Bytes.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

struct SimBnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using SimBn = std::unique_ptr<BIGNUM, SimBnFree>;

class CChipGroup {
public:
    // Standardised domain parameters 0-2 or 8-18.
    static std::unique_ptr<CChipGroup> Standard(int parameterId);
    // The group of a key's parameters (EC or DH).
    static std::unique_ptr<CChipGroup> OfKey(EVP_PKEY* key);
    ~CChipGroup();

    bool Ec() const { return m_group != nullptr; }
    std::size_t ElementBytes() const;           // field length
    const BIGNUM* Prime() const { return m_p.get(); }
    const BIGNUM* Order() const;                // n, or q (null when unknown)

    // A private key: the fixed bytes, else a random one below the order.
    SimBn Key(const Bytes& fixed) const;
    Bytes Public(const BIGNUM* k) const;                 // k * G
    // k * peer for a valid element of the group; empty otherwise.
    Bytes Agree(const BIGNUM* k, const Bytes& peer) const;
    // The x coordinate, or the value padded to the length of p.
    Bytes Secret(const Bytes& element) const;
    // Comp(): the x coordinate at full length, or SHA-1 of the value.
    Bytes Compress(const Bytes& element) const;
    bool Valid(const Bytes& element) const;
    // G := s G + H (generic mapping); false for an invalid H.
    bool MapGeneric(const BIGNUM* s, const Bytes& h);
    // G := f_G(x) (integrated mapping).
    bool MapIntegrated(const BIGNUM* x);

private:
    CChipGroup() = default;
    EC_POINT* Point(const Bytes& encoded) const;
    Bytes Encode(const EC_POINT* point) const;
    SimBn Value(const Bytes& encoded) const;

    EC_GROUP* m_group = nullptr;   // curves
    EC_POINT* m_g = nullptr;
    SimBn m_p, m_q, m_dhG;         // prime fields (m_p also for curves)
    BN_CTX* m_ctx = nullptr;
};

// OpenSSL's NID of the curve of standardised domain parameters 8 to 18; 0
// for other IDs.
int ChipCurveNid(int parameterId);

// SHA-1, as the chip's Comp() of a prime-field value needs it.
Bytes Sha1Digest(const Bytes& data);
