// The travel document behind the fuzz reader. Basic Access Control is
// answered by a scripted chip (fixed nonces; the card side on OpenSSL
// through the virtual reader's own code, never the product's ciphers), and
// from then on every protected command gets a payload wrapped in valid
// secure messaging under the session keys, so the response MAC verifies and
// the parsers behind it see the payload's bytes. A payload marked raw is
// served as it stands, unwrapped.
#pragma once

#include "tests/fuzz/FuzzReader.h"

#include <map>

// The MRZ key both sides use (the ICAO specimen's).
constexpr const char* kFuzzMrzKey = "L898902C3674081221204159";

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
class CRecordPayloads final : public CPayloadSource {
public:
    explicit CRecordPayloads(CFuzzRecords* records) : m_records(records) {}
    bool Next(const Bytes& plainCommand, Bytes* payload, bool* raw) override;

private:
    CFuzzRecords* m_records;
};

// Payloads of a chip holding the given files (SELECT and READ BINARY), each
// appended to *seed as a record: how the seeds of the corpus are made.
class CFilePayloads final : public CPayloadSource {
public:
    CFilePayloads(std::map<std::uint16_t, Bytes> files, Bytes* seed) : m_files(std::move(files)), m_seed(seed) {}
    bool Next(const Bytes& plainCommand, Bytes* payload, bool* raw) override;

private:
    std::map<std::uint16_t, Bytes> m_files;
    Bytes* m_seed;
    const Bytes* m_selected = nullptr;
};

// Puts the scripted chip with this ATR on the fuzz reader. The terminal's
// random source is fixed as well, so every run draws the same nonces.
void ServePassport(const Bytes& atr, CPayloadSource* payloads);

// The chip's half of BAC alone, for the BAC harness: the document keys of
// kFuzzMrzKey, and R (RND.ICC || RND.IFD || K.ICC, any length) as the
// MUTUAL AUTHENTICATE response data: encrypted and MACed, status appended.
Bytes MutualAuthResponse(const Bytes& plainR, std::uint16_t sw);

// Installs (once) the terminal's fixed random source.
void UseFixedTerminalRandom();
