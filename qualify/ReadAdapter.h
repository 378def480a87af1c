// The documents soak's one way into the read: the dialog's read button and
// its worker, driven as the command line drives them. Everything the
// qualification knows about the read's interface is in this file and its
// .cpp, so a new form of that interface changes only them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMemoryView;

struct SoakReadRequest {
    std::string key;          // MRZ key or line, or a Card Access Number
    int cycles = 10;          // read cycles that reached a card
    double waitSeconds = 10;  // the longest wait for a card
};

struct SoakReadCycle {
    double atSeconds = 0;     // when its statistics line came, since the request started
    double ms = 0;            // time inside SCardTransmit
    std::uint32_t bytes = 0;
    int apdus = 0;
    bool failed = false;
    std::string failedStep;   // as the errors line names it ("DG2", "authentication"), "other"
};

struct SoakReadOutcome {
    enum class End { Done, NoCard, KeyRefused, NotStarted, Interrupted };
    End end = End::Done;
    std::vector<SoakReadCycle> cycles;
    std::vector<std::string> log;   // the log pane's texts of the run
};

// interrupts: 1 ends the run after its running cycle, 2 cuts that cycle short.
// progress: the cycles done so far.
SoakReadOutcome RunReadSoak(CMemoryView& view, const SoakReadRequest& request, const std::atomic<int>& interrupts,
                            const std::function<void(int)>& progress = nullptr);
