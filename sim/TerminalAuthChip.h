// The chip side of terminal authentication version 1 on OpenPACE: the
// chain from the chip's CVCA through PSO:Verify Certificate, the chip's
// current date (the latest effective date it has accepted), MSE:Set AT,
// the challenge and the terminal's signature. What the terminal may then
// read is the intersection of the chain's rights.
#pragma once

#include "sim/Bytes.h"

#include <memory>
#include <string>

class CTerminalAuthChip {
public:
    // cvca: the trust anchor's certificate; date: the chip's date (YYMMDD,
    // empty: the CVCA's effective date).
    CTerminalAuthChip(Bytes cvca, std::string date);
    ~CTerminalAuthChip();
    CTerminalAuthChip(const CTerminalAuthChip&) = delete;
    CTerminalAuthChip& operator=(const CTerminalAuthChip&) = delete;

    // A new run: back to the trust anchor, nothing authenticated.
    void Restart(Bytes idPicc, Bytes terminalKeyComp);
    // EF.CVCA: 42 L CHR of the trust anchor, zero padded to 36 bytes.
    Bytes CvcaFile() const;

    // Each answers the status word alone; GetChallenge the challenge too.
    std::uint16_t SetDst(const Bytes& data);
    std::uint16_t VerifyCertificate(const Bytes& data);
    std::uint16_t SetAt(const Bytes& data);
    Bytes GetChallenge(std::size_t length);
    std::uint16_t ExternalAuthenticate(const Bytes& signature);

    bool Authenticated() const { return m_authenticated; }
    // The chain's read rights (bit 0 DG3, bit 1 DG4) once authenticated.
    std::uint8_t Rights() const { return m_authenticated ? m_rights : 0; }

private:
    struct Context;
    void Reset();

    Bytes m_cvca;
    std::string m_cvcaChr;
    std::string m_date;
    std::unique_ptr<Context> m_context;
    std::string m_currentChr;    // the key the next certificate must be signed with
    std::string m_dstCar;        // the CAR MSE:Set DST selected
    std::string m_terminalChr;   // the last certificate accepted, when a terminal's
    std::uint8_t m_rights = 0xFF;
    Bytes m_challenge;
    Bytes m_idPicc, m_terminalKeyComp;
    bool m_selected = false;
    bool m_authenticated = false;
};
