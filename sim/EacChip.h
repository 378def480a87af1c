// Extended Access Control on the virtual travel document, under the running
// secure messaging: chip authentication (MSE:Set KAT, or MSE:Set AT and
// GENERAL AUTHENTICATE) switching the session to new keys, then terminal
// authentication, which opens DG3 and DG4. Answers only the commands of
// these protocols; everything else stays with the passport chip.
#pragma once

#include "sim/EacConfig.h"
#include "sim/SecureMessaging.h"
#include "sim/TerminalAuthChip.h"

#include <memory>
#include <optional>

class CEacChip {
public:
    explicit CEacChip(EacConfig config);

    // A session opened by BAC or PACE: ID_PICC for terminal authentication.
    // After PACE with chip authentication mapping the chip is proven, so
    // terminal authentication may follow at once, signing camTerminalKeyComp
    // (Comp() of the terminal's ephemeral PACE key).
    void SessionOpened(Bytes idPicc, Bytes camTerminalKeyComp = {});
    void PowerOn();

    // True for the commands this part answers (plain form, under SM).
    bool Handles(const Bytes& plain) const;
    // The answer (data and status word); *switchTo gets the keys the
    // session continues with once this answer has gone out.
    Bytes Process(const Bytes& plain, std::optional<SmKeys>* switchTo);

    // DG3 and DG4 need terminal authentication with the right to read them.
    bool MayRead(std::uint16_t fileId) const;
    // EF.CVCA of the application (011C); null without terminal authentication.
    const Bytes* CvcaFile() const { return m_ta ? &m_cvcaFile : nullptr; }

private:
    Bytes ChipAuthenticate(const Bytes& publicKey, std::optional<SmKeys>* switchTo);
    Bytes SetKat(const Bytes& data, std::optional<SmKeys>* switchTo);
    Bytes SetAtForCa(const Bytes& data);
    Bytes GeneralAuthenticate(const Bytes& data, std::optional<SmKeys>* switchTo);
    Bytes Terminal(const Bytes& plain);
    bool KeyIdFits(const std::optional<Bytes>& keyId) const;

    EacConfig m_config;
    std::unique_ptr<CTerminalAuthChip> m_ta;
    Bytes m_cvcaFile;
    Bytes m_idPicc;
    bool m_caSelected = false;   // MSE:Set AT for chip authentication done
    bool m_taArmed = false;      // chip authentication or PACE-CAM proved the chip
};
