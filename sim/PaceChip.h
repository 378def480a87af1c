// The chip side of PACE with ECDH generic mapping: EF.CardAccess, MSE:Set AT
// and the four GENERAL AUTHENTICATE steps, on OpenSSL. A run that ends with
// both tokens right hands over the secure-messaging keys it agreed.
#pragma once

#include "sim/PaceConfig.h"
#include "sim/SecureMessaging.h"

#include <memory>
#include <optional>

class CPaceChip {
public:
    CPaceChip(PaceConfig config, std::string mrzKey);
    ~CPaceChip();

    bool Enabled() const { return m_config.mode != PaceMode::Off; }
    // SET { PACEInfo { id-PACE-ECDH-GM-<cipher>, 2, curve } }.
    Bytes CardAccess() const;
    void Reset();
    // MSE:Set AT (INS 22) or GENERAL AUTHENTICATE (INS 86); *session gets
    // the new secure messaging when the last step succeeds.
    Bytes Process(const Bytes& command, std::optional<SmKeys>* session);

private:
    struct Run;
    Bytes SetAt(const Bytes& data);
    Bytes Step(const Bytes& inner, bool last, std::optional<SmKeys>* session);
    Bytes Fail(std::uint16_t sw);

    PaceConfig m_config;
    std::string m_mrzKey;
    Bytes m_oid;
    std::unique_ptr<Run> m_run;
};
