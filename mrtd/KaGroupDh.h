// The prime-field group of the access protocols: p, the generator g and,
// when known, the order q of the subgroup it generates.
#pragma once

#include "mrtd/KaGroup.h"

class CDhKaGroup final : public CKaGroup {
public:
    // q may be null (PKCS #3 parameters name none).
    CDhKaGroup(Bn p, Bn g, Bn q);
    ~CDhKaGroup() override;
    CDhKaGroup(const CDhKaGroup&) = delete;
    CDhKaGroup& operator=(const CDhKaGroup&) = delete;

    bool Ok() const { return m_ctx != nullptr && m_p && m_g; }

    bool IsEc() const override { return false; }
    unsigned char PublicKeyTag() const override { return 0x84; }
    Bn RandomPrivate() override;
    Bn PrivateFrom(const PaceBytes& bigEndian) override;
    PaceBytes PublicOf(const BIGNUM* k) override;
    PaceBytes Agree(const BIGNUM* k, const PaceBytes& peer) override;
    PaceBytes Secret(const PaceBytes& element) override;
    PaceBytes Compress(const PaceBytes& element) override;
    bool Same(const PaceBytes& a, const PaceBytes& b) override;
    bool MapGeneric(const PaceBytes& s, const PaceBytes& h) override;
    bool MapIntegrated(const BIGNUM* x) override;
    const BIGNUM* Prime() const override { return m_p.get(); }

private:
    // A peer's value once checked: 1 < y < p - 1, and y^q = 1 with q known.
    Bn Element(const PaceBytes& encoded);
    PaceBytes Encode(const BIGNUM* y) const;

    Bn m_p, m_g, m_q;
    BN_CTX* m_ctx = nullptr;
    unsigned m_bytes = 0;
};
