// kovalen-cli qualify: the battery against the reader and the card on it.
// Parts, in order: identity (attributes, FF commands, ATR and ATS),
// transport (the PC/SC test card), presence (the card taken off and a card
// put back: with a test card on the reader, the operator puts the document
// on it then), documents (a soak of reads at each speed setting). The
// reader's system parameters are put back as found however the run ends.
#pragma once

#include "qualify/QualifyResult.h"
#include "qualify/TransportChecks.h"

#include <atomic>
#include <string>
#include <vector>

class CMemoryView;

struct QualifyOptions {
    bool identity = true, transport = true, presence = true, documents = true;
    TransportOptions transportOptions;
    std::string key;                        // --mrz or --can, for a travel document
    int cycles = 10;                        // read cycles per speed setting
    std::vector<int> speeds = {106, 212, 424, 848};
    double waitSeconds = 10;                // for the operator to move a card
    int presenceRounds = 1;
};

// The operator's side of the terminal: instructions (always shown) and
// progress (shown where it can be redrawn).
class CQualifySink {
public:
    virtual ~CQualifySink() = default;
    virtual void Say(const std::string& line) = 0;
    virtual void Progress(const std::string& what, std::size_t done, std::size_t total) = 0;
};

// interrupts: the first ends the run at the next exchange (a read cycle
// ends first), the second cuts a read cycle short. The view's reader must
// be chosen. readsLog receives the log pane's texts of the soak's reads.
QualifyResult RunQualification(CMemoryView& view, const QualifyOptions& options, const std::atomic<int>& interrupts,
                               CQualifySink& sink, std::vector<std::string>* readsLog);
