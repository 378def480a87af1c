// What a qualification run found: each check with its verdict and reason,
// the reader's identity, and the raw samples the report plots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class CheckStatus {
    Passed,
    Failed,
    NotSupported,   // a capability the reader or card does not offer (extended lengths)
    Skipped,        // could not run: nobody moved the card, no test card, no document
    NotRun,         // the run ended before it (interrupted, or the card was lost)
};

// "passed", "failed", "not supported", "skipped", "not run"
const char* CheckStatusName(CheckStatus status);

struct CheckResult {
    std::string id;        // "transport.case2"
    std::string part;      // "identity", "transport", "presence", "documents", "reader"
    std::string title;     // "Case 2, short: 1 to 256 bytes out"
    CheckStatus status = CheckStatus::NotRun;
    std::string reason;    // why it failed, was skipped, not supported, not run
    std::string detail;    // what was measured, for a passed check too
};

// One timed exchange of the transport checks.
struct ExchangeSample {
    std::string series;      // "case 1", "case 2", ..., "extended case 3", "waiting time"
    std::size_t length = 0;  // data bytes the exchange carried (Nc + Nr)
    double ms = 0;           // time inside SCardTransmit
    bool ok = false;
    bool refused = false;    // the reader or card refused the length cleanly (the limit search)
};

// One read cycle of the documents soak.
struct CycleSample {
    int speedKbps = 0;       // the speed setting the cycle ran at
    int number = 0;          // 1-based within its speed
    double atSeconds = 0;    // since the run started
    double ms = 0;           // time inside SCardTransmit
    std::uint32_t bytes = 0;
    int apdus = 0;
    bool failed = false;
    std::string failedStep;  // as the read's errors line names it; empty when it passed
};

// The soak at one speed setting.
struct SpeedSummary {
    int kbps = 0;
    std::uint8_t speedByte = 0;   // the system parameter written (Type B and Type A nibbles)
    bool accepted = false;        // read back as written
    int cycles = 0;
    int errors = 0;
    double kbitPerSecond = 0;     // bytes x 8 / exchange time, over the cycles that passed
    double p50Ms = 0, p95Ms = 0, p99Ms = 0;
};

struct PresenceSample {
    int round = 0;
    double removalMs = -1;    // last answer of the card to the reader reporting it gone
    double insertionMs = -1;  // the reader reporting a card to its first answer
};

struct ReaderIdentity {
    std::string reader;
    std::vector<std::pair<std::string, std::string>> attributes;   // SCardGetAttrib
    std::string description;      // FF 00 F1 00 00
    std::string systemParams;     // hex of the 8-byte block as read
    std::string rfParams;         // hex of the 16-byte block
    std::string chip;             // "RegVer 88 ..." through config.ini
    std::string cardType;         // "ISO14443-4A CPU"
    std::string atr;              // hex
    std::vector<std::string> atrDecode;
    std::string ats;              // hex, empty when none
    std::vector<std::string> atsDecode;
    std::string appletAid;        // the test applet selected, hex; empty when none
};

struct QualifyResult {
    std::string reader;
    std::string started;          // local time, ISO 8601
    double durationSeconds = 0;
    bool complete = true;         // false: interrupted, the report is partial
    std::string endReason;        // why it ended early; empty when complete
    std::vector<std::pair<std::string, std::string>> settings;   // the options the run used
    ReaderIdentity identity;
    std::vector<CheckResult> checks;
    std::vector<ExchangeSample> exchanges;
    std::vector<CycleSample> cycles;
    std::vector<SpeedSummary> speeds;
    std::vector<PresenceSample> presence;
    std::string paramsBefore;     // system parameter block as found, hex
    std::string paramsAfter;      // as read back at the end, hex
};

// 0 every check passed (not supported allowed); 1 a check failed; 3 the
// run is incomplete (interrupted, or a check skipped or not run).
int QualifyExitStatus(const QualifyResult& result);
