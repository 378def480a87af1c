// The travel document behind the fuzz reader. Its access steps (Basic
// Access Control, PACE) are answered by a scripted chip with fixed randoms,
// the card side computed on OpenSSL through the virtual reader's own code
// (sim/), never the product's ciphers; from then on every protected command
// gets a payload wrapped in valid secure messaging under the session keys
// (3DES or AES, whichever the step agreed), so the response MAC verifies
// and the parsers behind it see the payload's bytes. A payload marked raw
// is served as it stands, unwrapped.
#pragma once

#include "tests/fuzz/FuzzReader.h"

#include "sim/PaceConfig.h"
#include "sim/SecureMessaging.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

// The MRZ key both sides use (the ICAO specimen's), and the CAN.
constexpr const char* kFuzzMrzKey = "L898902C3674081221204159";
constexpr const char* kFuzzCan = "123456";

// Where the answers to the protected commands come from.
class CPayloadSource {
public:
    virtual ~CPayloadSource() = default;
    // For the plain form of a protected command (CLA INS P1 P2 [Lc data] [Le]):
    // the response data followed by its two status bytes, or with *raw set a
    // whole response to serve unwrapped. False: the card is gone.
    virtual bool Next(const Bytes& plainCommand, Bytes* payload, bool* raw) = 0;
};

// Payloads from the fuzz input: each record, the record's flag meaning raw.
// A raw record of no bytes answering a READ BINARY fills instead: that read
// and every following READ BINARY with the same INS, up to the next other
// command, get as many zero bytes as they ask for (the odd INS's inside
// DO'53'), without using records. So a short input reaches the reads with
// the odd INS past offset 0x7FFF (each taking a record, in DO'85'), and
// with a second fill the end of a file past 64 KiB.
class CRecordPayloads final : public CPayloadSource {
public:
    explicit CRecordPayloads(CFuzzRecords* records) : m_records(records) {}
    bool Next(const Bytes& plainCommand, Bytes* payload, bool* raw) override;

private:
    CFuzzRecords* m_records;
    std::uint8_t m_filling = 0;   // the INS being filled, or 0
};

// Payloads of a chip holding the given files (SELECT, READ BINARY with the
// even and the odd INS), each appended to *seed as a record: how the seeds
// of the corpus are made. With fill, the reads of a file past 0x7FFF are
// filled (see above) except its first even-INS read and its odd-INS reads
// of the first 512 bytes past 0x7FFF, so a seed of a few hundred bytes
// reaches its odd-INS reads and its end.
class CFilePayloads final : public CPayloadSource {
public:
    CFilePayloads(std::map<std::uint16_t, Bytes> files, Bytes* seed, bool fill = false)
        : m_files(std::move(files)), m_seed(seed), m_fill(fill) {}
    bool Next(const Bytes& plainCommand, Bytes* payload, bool* raw) override;

private:
    bool Filled(const Bytes& plainCommand) const;

    std::map<std::uint16_t, Bytes> m_files;
    Bytes* m_seed;
    bool m_fill;
    std::uint8_t m_filling = 0;
    const Bytes* m_selected = nullptr;
};

// One access step of the scripted chip: it answers the plain commands that
// belong to it and hands over the secure messaging it opens. New access
// steps join the chip as further subclasses.
class CChipAccessStep {
public:
    virtual ~CChipAccessStep() = default;
    // False: not this step's command. *session receives the secure
    // messaging once the step has opened the document.
    virtual bool Answer(const Bytes& command, Bytes* response, std::optional<SmKeys>* session) = 0;
    // Files the step puts on the chip outside secure messaging.
    virtual void AddPlainFiles(std::map<std::uint16_t, Bytes>*) const {}
    // A protected command's plain form this step answers itself, before any
    // payload (data and status word); *switchTo receives the keys the
    // session goes on with once the answer is out.
    virtual bool AnswerProtected(const Bytes&, Bytes*, std::optional<SmKeys>*) { return false; }
};

using ChipAccessSteps = std::vector<std::unique_ptr<CChipAccessStep>>;

// BAC with the ICAO worked example's nonces on the chip's side, for a chip
// whose MRZ key is mrzKey.
std::unique_ptr<CChipAccessStep> BacChipStep(const std::string& mrzKey = kFuzzMrzKey);

// PACE (the virtual reader's chip, sim/PaceChip), its nonce and private keys
// fixed to the ICAO PACE worked example's (and for chip authentication
// mapping a fixed static key on the curve), and its EF.CardAccess; the
// CAN, domain parameters, mapping and cipher as configured.
std::unique_ptr<CChipAccessStep> PaceChipStep(PaceConfig config, const std::string& mrzKey = kFuzzMrzKey);

// Chip authentication (the virtual reader's chip, sim/EacChip) with a fixed
// ECDH key on brainpoolP256r1 and AES-128: MSE:Set AT and GENERAL
// AUTHENTICATE answered and the session switched to the new keys, so what
// follows (the SELECT that proves the chip, terminal authentication, DG3
// and DG4) is served from payloads under them. FuzzDg14() is the DG14 that
// names this key.
std::unique_ptr<CChipAccessStep> ChipAuthStep();
Bytes FuzzDg14();
// A small chip for Extended Access Control: EF.COM listing DG1, DG14, DG3
// and DG4, a DG1 stub, FuzzDg14(), EF.CVCA naming the BSI worked example's
// CVCA (whose terminal the access harness uses), DG3 and DG4 stubs.
std::map<std::uint16_t, Bytes> FuzzEacFiles();

// Files for seeds: one of this tag with a value of this many bytes counting
// up (length form 82, or 83 above 0xFFFF), and an EF.COM listing these data
// groups.
Bytes LargeFile(std::uint8_t tag, std::size_t valueLength);
Bytes EfComListing(const Bytes& tags);

// Puts the scripted chip with this ATR and these access steps on the fuzz
// reader. Plain commands no step takes: SELECT of the application 9000, of
// a plain file (the steps' files) 9000, of another file 6A82; READ BINARY of
// the plain file selected; anything else 6D00. The terminal's random source
// is fixed as well, so every run draws the same nonces and keys.
void ServeChip(const Bytes& atr, ChipAccessSteps steps, CPayloadSource* payloads);

// The chip with BAC alone.
void ServePassport(const Bytes& atr, CPayloadSource* payloads);

// The chip's half of BAC alone, for the BAC harness: the document keys of
// kFuzzMrzKey, and R (RND.ICC || RND.IFD || K.ICC, any length) as the
// MUTUAL AUTHENTICATE response data: encrypted and MACed, status appended.
Bytes MutualAuthResponse(const Bytes& plainR, std::uint16_t sw);

// Installs (once) the terminal's fixed random source.
void UseFixedTerminalRandom();
