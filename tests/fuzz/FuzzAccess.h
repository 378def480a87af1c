// The access step of a read on the fuzz reader: RF_Passport_Access (the
// EF.CardAccess probe, then PACE or BAC), followed by reads of a few files
// under the secure messaging it opened. What the chip does is set by a
// control record; its access steps are those of the scripted chip
// (FuzzPassport.h), so a new access step joins as one more bit of the
// control record and one more CChipAccessStep.
#pragma once

#include "tests/fuzz/FuzzPassport.h"

// The control record (missing bytes: the default in brackets):
//   0  the chip's computed access steps: bit 0 PACE, bit 1 BAC; none (0):
//      the chip is played by the input, every answer a record as it stands
//      [0]. With a computed step the records are the payloads of the
//      protected commands (CRecordPayloads).
//   1  bit 0: the terminal's password is the CAN, not the MRZ key; bit 1:
//      Access=pace, not auto; bit 2: the chip holds other passwords [0]
//   2  PACE cipher: 3DES, AES-128, AES-192, AES-256, modulo 4 [AES-128]
//   3  PACE domain parameters: a curve, 8 + the byte modulo 11, or with
//      byte 4's bit 2 a prime field, the byte modulo 3 [13, brainpoolP256r1]
//   4  bits 0-1: PACE mapping: generic, integrated, chip authentication
//      (with AES on a curve; generic otherwise), generic [generic]
//   5  bit 0: after the reads, Extended Access Control as a verified read
//      runs it: DG14, chip authentication with the key it offers (or, after
//      PACE's chip authentication mapping, the check of its data against
//      DG14's key), terminal authentication with the BSI worked example's
//      terminal (an eID one: its rights name no data group), then DG3 and
//      DG4 both; bit 1: the
//      chip's half of chip authentication computed (ChipAuthStep(), whose
//      key FuzzDg14() names), not payloads, so the answers after it come
//      under the new keys [0]
struct AccessControl {
    bool pace = false;
    bool bac = false;
    bool can = false;
    bool paceOnly = false;
    bool otherPassword = false;
    PaceCipherKind cipher = PaceCipherKind::Aes128;
    int curve = 13;   // standardised domain parameters: 0 to 2 or 8 to 18
    PaceMappingKind mapping = PaceMappingKind::Generic;
    bool eac = false;
    bool caComputed = false;

    // No computed step: the chip is played by the input.
    bool Raw() const;
};

AccessControl ParseAccessControl(const Bytes& record);
Bytes AccessControlRecord(const AccessControl& control);

// Puts the chip with the access steps the control names on the fuzz reader
// (the terminal's random source fixed), answering protected commands from
// payloads.
void ServeAccessChip(const Bytes& atr, const AccessControl& control, CPayloadSource* payloads);

// What one run reached.
struct AccessRun {
    int access = -1;         // what RF_Passport_Access returned
    unsigned filesRead = 0;  // files read whole after it
    int chipAuth = -1;       // ChipAuthOutcome, or PaceCamCheck after PACE-CAM (+10); -1: not run
    int terminalAuth = -1;   // TerminalAuthOutcome; -1: not run
    unsigned biometricsRead = 0;   // DG3 and DG4 read after it
    Bytes lastFile;          // the last of them
};

// The terminal's side: the access step with the password and mode the
// control names, then, when the document is open, EF.COM, DG1 and DG2 (a
// growing buffer, so past 0x7FFF with the odd INS) until one fails; with
// eac, chip and terminal authentication and DG3 and DG4 (see above).
AccessRun RunAccess(const AccessControl& control);
