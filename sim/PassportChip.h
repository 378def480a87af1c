// The travel document's chip: LDS application with its elementary files,
// Basic Access Control and secure messaging as ICAO Doc 9303 part 11 gives
// them. Plain SELECT and READ BINARY work until BAC has succeeded once
// after power-on; from then on files are reached only under secure messaging.
// A plain command ends the session; EF.CardAccess stays readable in plain.
#pragma once

#include "sim/ActiveAuthKey.h"
#include "sim/DataSet.h"
#include "sim/EacChip.h"
#include "sim/Faults.h"
#include "sim/PaceChip.h"
#include "sim/SecureMessaging.h"
#include "sim/SimCard.h"

#include <memory>
#include <optional>

struct PassportConfig {
    FileMap files;
    std::string mrzKey;     // 24 characters
    Bytes rndIcc;           // fixed challenge, or empty for random
    Bytes kIcc;             // fixed key material, or empty for random
    bool typeB = false;
    std::shared_ptr<const CActiveAuthKey> aa;   // INTERNAL AUTHENTICATE under SM; null: none
    PaceConfig pace;
    EacConfig eac;          // chip and terminal authentication; off when empty
    bool extendedLength = false;     // EF.ATR/INFO and extended READ BINARY
    long extendedRefuseAfter = -1;   // protected extended reads answered; -1 no limit
};

// EF.ATR/INFO of a chip that takes extended lengths: card capabilities
// (extended Lc and Le) and DO'7F66' (commands up to 65535, responses up
// to 65536 bytes).
Bytes ExtendedLengthAtrInfo();

class CPassportChip : public CSimCard {
public:
    CPassportChip(PassportConfig config, CFaults* faults);

    void PowerOn() override;
    Bytes CardInfo() const override;
    Bytes Ats() const override;
    std::uint16_t CardName() const override { return m_config.typeB ? 0xB000 : 0xA000; }
    bool TypeB() const override { return m_config.typeB; }
    Bytes Process(const Bytes& command) override;
    Bytes Refuse(const Bytes& command, std::uint16_t sw) override;

private:
    Bytes ProcessPlain(const Bytes& command);
    // A plain SELECT or READ BINARY that needs no access rights.
    bool OpenWithoutAccessRights(const Bytes& command) const;
    Bytes ProcessProtected(const Bytes& command);
    // Opens a protected command on the session: 0 with its plain form, or
    // the status word that refuses it (6988 without a session).
    std::uint16_t OpenProtected(const Bytes& command, Bytes* plain);
    Bytes ProtectedError(std::uint16_t sw);
    // SELECT and READ BINARY in plain form: response data and status word.
    Bytes FileCommand(const Bytes& plain);
    Bytes Select(const Bytes& plain);
    Bytes ReadBinary(const Bytes& plain);
    Bytes ReadBinaryOdd(const Bytes& plain);
    Bytes GetChallenge(const Bytes& command);
    Bytes MutualAuthenticate(const Bytes& command);
    Bytes ProcessEac(const Bytes& plain);
    // The file SELECT chose: EF.CVCA under the application, else the data set's.
    const Bytes& CurrentFile() const;

    PassportConfig m_config;
    CFaults* m_faults;
    CPaceChip m_pace;
    std::unique_ptr<CEacChip> m_eac;        // null: no EAC
    Bytes m_kEnc, m_kMac;                  // document keys from the MRZ key
    std::optional<std::uint16_t> m_current; // selected elementary file
    std::optional<Bytes> m_challenge;       // RND.ICC of the last GET CHALLENGE
    std::optional<SmKeys> m_session;        // secure messaging in force
    bool m_bacDone = false;                 // BAC or PACE succeeded since power-on
    bool m_applicationSelected = false;     // SELECT of the LDS application since power-on
    bool m_cvcaSelected = false;            // the current file is EF.CVCA
    long m_extendedReads = 0;               // protected extended READ BINARY answered
};
