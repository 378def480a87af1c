// The transport checks with the PC/SC test card: every short length of
// case 2, 3 and 4, extended lengths in steps, and late answers, each answer
// checked byte for byte and each exchange timed.
#pragma once

#include "qualify/CardLink.h"
#include "qualify/QualifyResult.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct TransportOptions {
    bool fullCase4 = false;               // every pair of in and out lengths (65,280 exchanges)
    std::size_t extendedStep = 8192;      // extended lengths: the boundaries and every multiple of this
    std::size_t extendedMax = 65535;
    std::size_t requireExtended = 0;      // extended lengths up to this must work; 0: a reader may refuse them
    std::vector<unsigned> waitingCounters = {0x00, 0xFF};
};

// check title, lengths done, lengths in all
using TransportProgress = std::function<void(const std::string&, std::size_t, std::size_t)>;

// The extended lengths the checks try, ascending: the short/extended
// boundaries, the powers of two, every multiple of step, and max.
std::vector<std::size_t> ExtendedLengths(std::size_t step, std::size_t max);

class CTransportChecks {
public:
    CTransportChecks(CCardLink& link, const TransportOptions& options, const std::atomic<int>& stop,
                     TransportProgress progress = nullptr);

    // Selects the applet (the current one, else the older), then runs every
    // check; their results and samples are appended to *result. Without the
    // applet on the card every check is skipped with the reason.
    void Run(QualifyResult* result);
    // Adds every check as skipped, for the reason given.
    void Skip(QualifyResult* result, const std::string& reason);
    // The applet version selected, 0 when none.
    int AppletVersion() const { return m_version; }

private:
    struct Series;
    std::vector<Series> Plan() const;
    bool Select(std::string* reason);
    bool Recover();
    CardExchange Exchange(const ByteString& command);
    // When the run is stopped: true, the series marked interrupted.
    bool Interrupted(Series& series);
    // A command that reads back what the applet took, its answer checked
    // against value: "" when right, else the fault after label.
    using AnswerCheck = std::string (*)(const ByteString& answer, std::size_t value);
    std::string ReadBack(const ByteString& command, AnswerCheck check, std::size_t value, const char* label);
    void Case1(Series& series);
    void Case2(Series& series);
    void Case3(Series& series);
    void Case4(Series& series);
    void Short(Series& series, bool case3);
    void Case2Extended(Series& series);
    void Case3Extended(Series& series);
    void Waiting(Series& series);
    // One extended length: "" when right; *refused when the reader or card
    // refused it cleanly.
    std::string ExtendedProbe(bool case3, std::size_t length, bool* refused, std::string* refusal);
    void Extended(Series& series, bool case3);
    void Finish(Series& series);
    std::string Measured(const std::string& name) const;

    CCardLink& m_link;
    TransportOptions m_options;
    const std::atomic<int>& m_stop;   // interrupts received: nonzero ends the checks
    TransportProgress m_progress;
    QualifyResult* m_result = nullptr;
    int m_version = 0;
    bool m_lost = false;           // the card left during a check
    std::string m_lostDuring;
};
