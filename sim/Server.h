// The reader's loop: connects to vpcd as the card, answers its controls
// and APDUs, reconnects when vpcd goes away, and carries out card removal.
#pragma once

#include "sim/ExchangeLog.h"
#include "sim/Faults.h"
#include "sim/Options.h"
#include "sim/ReaderState.h"
#include "sim/SimCard.h"
#include "sim/VpcdLink.h"

#include <atomic>

class CReaderServer {
public:
    // next: the card put back after the first lift (--next-card), or null.
    CReaderServer(const VOptions& options, CSimCard* card, CFaults* faults, CExchangeLog* log,
                  CSimCard* next = nullptr);
    // Runs until stop is raised; returns the process exit status.
    int Run(const std::atomic<bool>& stop);

private:
    enum class Outcome { LinkClosed, CardRemoved, CardLifted, Stopped };

    Outcome Serve(CVpcdLink* link, const std::atomic<bool>& stop);
    // false: answer nothing (the control needs no reply).
    bool Control(std::uint8_t code, Bytes* reply);
    Bytes Answer(const Bytes& command);
    // True when the operator takes the card off during this command.
    bool Lifts(const Bytes& command);
    // kbit/s of the next exchange; 0: no air time.
    int Rate() const;
    // Waits up to ms milliseconds, returning early when stop is raised.
    static void Pause(long ms, const std::atomic<bool>& stop);

    const VOptions& m_options;
    CSimCard* m_card;
    CSimCard* m_next;
    CFaults* m_faults;
    CExchangeLog* m_log;
    ReaderState m_reader;
    long m_commands = 0;       // APDUs received since start
    bool m_removed = false;    // the one removal --remove-after asks for happened
    Bytes m_lastCommand;       // the operator counts repeats of one command
    long m_repeats = 0;
};
