// Card presence: how long after a card leaves the reader reports it gone,
// and how long after the reader reports a card it answers. The card's last
// answer to a poll of a few milliseconds stands for the moment it left (the
// host cannot see it leave before the reader says so); the reader's report
// of a new card stands for its arrival, for the same reason.
#pragma once

#include "qualify/CardLink.h"

#include <atomic>
#include <functional>
#include <string>

struct PresenceRound {
    enum class End { Measured, NobodyRemoved, NobodyReturned, NoCard, Interrupted };
    End end = End::Measured;
    double removalMs = -1;
    double insertionMs = -1;
};

struct PresenceRequest {
    std::string reader;
    ByteString poll;              // a command any answer of which shows the card is there
    ByteString before;            // sent once before polling (the applet's SELECT), or empty
    double waitSeconds = 10;      // for the card to leave, and to come back
    std::string putBackPrompt;    // what the operator is asked to put on the reader
};

// say: a line for the operator.
PresenceRound MeasurePresence(const PresenceRequest& request, const std::atomic<int>& interrupts,
                              const std::function<void(const std::string&)>& say);

// Waits up to waitSeconds for a card on the reader; false when none came
// or the run was interrupted.
bool WaitForCard(const std::string& reader, double waitSeconds, const std::atomic<int>& interrupts);
