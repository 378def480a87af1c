// The chip side of PACE: EF.CardAccess, MSE:Set AT and the four GENERAL
// AUTHENTICATE steps with generic or integrated mapping on curves and prime
// fields, or chip authentication mapping, on OpenSSL. A run that ends with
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
    // SET { PACEInfo { id-PACE-<mapping>-<cipher>, 2, parameter ID } }.
    Bytes CardAccess() const;
    void Reset();
    // MSE:Set AT (INS 22) or GENERAL AUTHENTICATE (INS 86); *session gets
    // the new secure messaging when the last step succeeds.
    Bytes Process(const Bytes& command, std::optional<SmKeys>* session);
    // After a run that succeeded: Comp() of the chip's ephemeral public key,
    // ID_PICC of terminal authentication.
    const Bytes& IdPicc() const { return m_idPicc; }
    // After a run with chip authentication mapping, which proved the chip:
    // Comp() of the terminal's ephemeral public key, what terminal
    // authentication then signs; empty otherwise.
    const Bytes& CamTerminalKeyComp() const { return m_camTerminalKeyComp; }

private:
    struct Run;
    Bytes SetAt(const Bytes& data);
    Bytes Step(const Bytes& inner, bool last, std::optional<SmKeys>* session);
    Bytes Nonce(Bytes* answer);
    bool Map(const Bytes& inner, Bytes* answer);
    bool Agree(const Bytes& inner, Bytes* answer);
    bool Authenticate(const Bytes& inner, Bytes* answer, std::optional<SmKeys>* session);
    Bytes Fail(std::uint16_t sw);

    PaceConfig m_config;
    std::string m_mrzKey;
    Bytes m_oid;
    std::unique_ptr<Run> m_run;
    Bytes m_idPicc;
    Bytes m_camTerminalKeyComp;
};

// The data field of a command in the short or the extended length form;
// false when the lengths do not add up.
bool CommandData(const Bytes& command, Bytes* data);
// The first one-byte-tag data object with this tag in data (lengths in the
// short form or as 81/82 and one or two bytes), or nothing when it is
// missing or the data is malformed before it.
std::optional<Bytes> FindObject(const Bytes& data, std::uint8_t tag);
// A PACE or chip-authentication key: the cipher's hash of
// secret || 00 00 00 counter, cut to the key length, odd parity for 3DES.
Bytes PaceKdf(PaceCipherKind cipher, Bytes secret, std::uint8_t counter);
