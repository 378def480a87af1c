/*
 * Turns a few fuzz bytes into an access configuration and back, puts a matching simulated chip on
 * the fuzz reader, and drives the passport reading code against it. The chip has to be served
 * before the access is run, since the run talks to whatever card the reader holds. A run goes
 * through access, file reads and, on request, the extended steps, and its result records how far
 * it got.
 */
#include "tests/fuzz/FuzzAccess.h"

#include "tests/fuzz/FuzzSession.h"
#include "tests/support/EacWorkedExamples.h"

#include "mrtd/ChipAuth.h"
#include "mrtd/EacTerminal.h"
#include "mrtd/PaceCam.h"
#include "mrtd/RFPassport.h"
#include "mrtd/TerminalAuth.h"

#include <openssl/err.h>

#include <algorithm>
#include <filesystem>

namespace {

// The chip's passwords when it holds other ones than the terminal's.
constexpr const char* kOtherMrzKey = "D23145890734340250306127";
constexpr const char* kOtherCan = "654321";

constexpr unsigned short kFilesRead[] = {0x011E, 0x0101, 0x0102};

std::string FromHex(const char* text)
{
    Bytes out;
    ParseHex(text, &out);
    return std::string(out.begin(), out.end());
}

// The BSI worked example's terminal (DV and terminal certificates, the
// terminal's key), loaded once from a folder of the scratch directory.
const EacTerminal* WorkedExampleTerminal()
{
    // Both statics are set up on the first call, so the files are written once. A failed load is
    // remembered as well: later calls return null and do not try again.
    static EacTerminal terminal;
    static const bool loaded = [] {
        EnterScratchDirectory();
        std::filesystem::create_directory("eac");
        WriteScratchFile("eac/dv.cvcert", FromHex(kBsiEcdh.ta.dvCertificate));
        WriteScratchFile("eac/at.cvcert", FromHex(kBsiEcdh.ta.terminalCertificate));
        WriteScratchFile("eac/at.pkcs8", FromHex(kBsiEcdh.ta.terminalKey));
        return LoadEacTerminal("eac", &terminal) == EacFolderStatus::Loaded;
    }();
    return loaded ? &terminal : nullptr;
}

// What a verified read does after its files: DG14, chip authentication (or
// the check of PACE-CAM's data), terminal authentication, DG3 and DG4.
void RunEac(RFPassport& passport, std::vector<unsigned char>* buffer, AccessRun* run)
{
    std::uint32_t length = 0;
    if (passport.RF_Passport_ReadEF(0x010E, buffer, &length) != 0)
        return;
    // An exact-length copy: the buffer can be longer than the file, and the reported length is
    // capped at the buffer's size so the copy cannot run past it.
    const std::vector<unsigned char> dg14(buffer->begin(), buffer->begin() + std::min<std::size_t>(length, buffer->size()));
    ChipAuthOffer offer;
    if (!ParseChipAuthOffer(dg14.data(), static_cast<std::uint32_t>(dg14.size()), &offer))
        return;
    const bool pace = passport.LastAccess().protocol == AccessProtocol::Pace;
    const PaceSessionFacts& facts = passport.LastPaceFacts();
    std::vector<unsigned char> keyComp;
    if (pace && facts.cam) {
        const PaceCamCheck check = VerifyPaceCam(*facts.cam, dg14.data(), static_cast<std::uint32_t>(dg14.size()));
        // The offset of 10 moves these results away from the ChipAuthOutcome values kept in the
        // same field: a check with value 2 is stored as 12. It is stored before the test below, so
        // a failed check still shows.
        run->chipAuth = 10 + static_cast<int>(check);
        if (check != PaceCamCheck::Valid)
            return;
        keyComp = facts.terminalKeyComp;
    } else {
        const ChipAuthResult result = RunChipAuthentication(passport, offer);
        run->chipAuth = static_cast<int>(result.outcome);
        if (result.outcome != ChipAuthOutcome::Authenticated)
            return;
        // Terminal authentication signs over the terminal's ephemeral key, so it must be the one
        // really used: PACE's in the branch above, chip authentication's in this one.
        keyComp = result.terminalKeyComp;
    }
    const EacTerminal* terminal = WorkedExampleTerminal();
    std::vector<std::string> cars;
    if (terminal == nullptr || !ReadTrustedCars(passport, &cars))
        return;
    // The signature of terminal authentication also covers the chip's identifier, whose source
    // depends on the access protocol: PACE's facts supply it, and after BAC it is derived from the
    // MRZ key.
    const std::vector<unsigned char> idPicc = pace ? facts.idPicc : IdPiccFromMrz(kFuzzMrzKey);
    const TerminalAuthResult result = RunTerminalAuthentication(passport, *terminal, cars, idPicc, keyComp);
    run->terminalAuth = static_cast<int>(result.outcome);
    if (result.outcome != TerminalAuthOutcome::Authenticated)
        return;
    // Both, whatever the chain grants: the worked example's terminal is an
    // eID terminal, whose rights name no data group of a passport.
    for (const unsigned short fileId : {0x0103, 0x0104}) {
        if (passport.RF_Passport_ReadEF(fileId, buffer, &length) == 0)
            run->biometricsRead += 1;
    }
}

} // namespace

bool AccessControl::Raw() const
{
    return !pace && !bac;
}

AccessControl ParseAccessControl(const Bytes& record)
{
    AccessControl control;
    if (record.size() > 0) {
        control.pace = (record[0] & 0x01) != 0;
        control.bac = (record[0] & 0x02) != 0;
    }
    if (record.size() > 1) {
        control.can = (record[1] & 0x01) != 0;
        control.paceOnly = (record[1] & 0x02) != 0;
        control.otherPassword = (record[1] & 0x04) != 0;
    }
    // The modulo accepts any byte: 5 % 4 is 1, and adding 1 gives the second kind. The cipher has
    // to be set before the mapping is chosen below, which depends on it.
    if (record.size() > 2)
        control.cipher = static_cast<PaceCipherKind>(1 + record[2] % 4);
    // Byte 4 is looked at ahead of byte 3 because its bit 2 decides how byte 3 is read: 16 gives
    // curve 8 + 16 % 11 = 13, or with the bit set prime group 16 % 3 = 1.
    const bool primeField = record.size() > 4 && (record[4] & 0x04) != 0;
    if (record.size() > 3)
        control.curve = primeField ? record[3] % 3 : 8 + record[3] % 11;
    if (record.size() > 4) {
        const int mapping = record[4] & 0x03;
        control.mapping = mapping == 1 ? PaceMappingKind::Integrated : PaceMappingKind::Generic;
        // Chip authentication mapping runs with AES on curves only.
        if (mapping == 2 && control.cipher != PaceCipherKind::Tdes && !primeField)
            control.mapping = PaceMappingKind::ChipAuthentication;
    }
    if (record.size() > 5) {
        control.eac = (record[5] & 0x01) != 0;
        control.caComputed = (record[5] & 0x02) != 0;
    }
    return control;
}

// Cipher and curve are stored as the smallest byte from which ParseAccessControl yields them
// again: curve 13 becomes 5, while prime group 2 stays 2 and is told apart by bit 2 of byte 4.
Bytes AccessControlRecord(const AccessControl& control)
{
    const bool primeField = control.curve < 8;
    Bytes record = {static_cast<std::uint8_t>((control.pace ? 0x01 : 0) | (control.bac ? 0x02 : 0)),
                    static_cast<std::uint8_t>((control.can ? 0x01 : 0) | (control.paceOnly ? 0x02 : 0) |
                                              (control.otherPassword ? 0x04 : 0)),
                    static_cast<std::uint8_t>(static_cast<int>(control.cipher) - 1),
                    static_cast<std::uint8_t>(primeField ? control.curve : control.curve - 8)};
    // The generic mapping on a curve needs no fifth byte.
    if (primeField || control.mapping != PaceMappingKind::Generic || control.eac)
        record.push_back(static_cast<std::uint8_t>((primeField ? 0x04 : 0) | static_cast<int>(control.mapping)));
    // With eac the fifth byte has been written above even for the default mapping, so this one
    // lands at index 5, where the parser looks for it. Without eac, caComputed is dropped.
    if (control.eac)
        record.push_back(static_cast<std::uint8_t>(0x01 | (control.caComputed ? 0x02 : 0)));
    return record;
}

void ServeAccessChip(const Bytes& atr, const AccessControl& control, CPayloadSource* payloads)
{
    const std::string mrzKey = control.otherPassword ? kOtherMrzKey : kFuzzMrzKey;
    ChipAccessSteps steps;
    if (control.pace) {
        PaceConfig pace;
        pace.can = control.otherPassword ? kOtherCan : kFuzzCan;
        pace.cipher = control.cipher;
        pace.curve = control.curve;
        pace.mapping = control.mapping;
        steps.push_back(PaceChipStep(pace, mrzKey));
    }
    if (control.bac)
        steps.push_back(BacChipStep(mrzKey));
    if (control.eac && control.caComputed)
        steps.push_back(ChipAuthStep());
    ServeChip(atr, std::move(steps), payloads);
}

AccessRun RunAccess(const AccessControl& control)
{
    UseFixedTerminalRandom();
    SCARDHANDLE handle = 2;
    RFPassport passport;
    passport.m_phCard = &handle;
    AccessRun run;
    run.access = passport.RF_Passport_Access(control.can ? kFuzzCan : kFuzzMrzKey,
                                             control.paceOnly ? AccessMode::Pace : AccessMode::Auto);
    if (run.access != 0)
        return run;
    // Kept from run to run, as the read worker keeps its own: it grows for
    // a larger file and never shrinks.
    static std::vector<unsigned char> buffer(65540);
    // A failed read ends this loop but not the run: RunEac still follows when eac is set.
    for (unsigned short fileId : kFilesRead) {
        std::uint32_t length = 0;
        if (passport.RF_Passport_ReadEF(fileId, &buffer, &length) != 0)
            break;
        run.filesRead += 1;
        run.lastFile.assign(buffer.begin(), buffer.begin() + std::min<std::size_t>(length, buffer.size()));
    }
    if (control.eac) {
        RunEac(passport, &buffer, &run);
        // What OpenSSL queued for one input must not pile up over millions.
        ERR_clear_error();
    }
    return run;
}
