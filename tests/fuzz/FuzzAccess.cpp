#include "tests/fuzz/FuzzAccess.h"

#include "mrtd/RFPassport.h"

#include <algorithm>

namespace {

// The chip's passwords when it holds other ones than the terminal's.
constexpr const char* kOtherMrzKey = "D23145890734340250306127";
constexpr const char* kOtherCan = "654321";

constexpr unsigned short kFilesRead[] = {0x011E, 0x0101, 0x0102};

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
    if (record.size() > 2)
        control.cipher = static_cast<PaceCipherKind>(1 + record[2] % 4);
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
    return control;
}

Bytes AccessControlRecord(const AccessControl& control)
{
    const bool primeField = control.curve < 8;
    Bytes record = {static_cast<std::uint8_t>((control.pace ? 0x01 : 0) | (control.bac ? 0x02 : 0)),
                    static_cast<std::uint8_t>((control.can ? 0x01 : 0) | (control.paceOnly ? 0x02 : 0) |
                                              (control.otherPassword ? 0x04 : 0)),
                    static_cast<std::uint8_t>(static_cast<int>(control.cipher) - 1),
                    static_cast<std::uint8_t>(primeField ? control.curve : control.curve - 8)};
    // The generic mapping on a curve needs no fifth byte.
    if (primeField || control.mapping != PaceMappingKind::Generic)
        record.push_back(static_cast<std::uint8_t>((primeField ? 0x04 : 0) | static_cast<int>(control.mapping)));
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
    for (unsigned short fileId : kFilesRead) {
        std::uint32_t length = 0;
        if (passport.RF_Passport_ReadEF(fileId, &buffer, &length) != 0)
            break;
        run.filesRead += 1;
        run.lastFile.assign(buffer.begin(), buffer.begin() + std::min<std::size_t>(length, buffer.size()));
    }
    return run;
}
