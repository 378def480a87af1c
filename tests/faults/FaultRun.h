// Running kovalen-cli under a watchdog, and a table of cases spread over the
// two vpcd slots, one virtual reader per case.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// How one kovalen-cli run ended.
struct CliOutcome {
    bool finished = false;    // ended before the watchdog fired
    bool crashed = false;     // ended by a signal
    int exitStatus = -1;
    std::string out;          // standard output
};

// Runs kovalen-cli with args in the working directory dir; a run still going
// after limit is killed and reported unfinished. Thread-safe: the working
// directory of this process is left alone.
CliOutcome RunCliIn(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    std::chrono::seconds limit);

// Calls run(index, readerPort) for every index below count, on two threads,
// one per vpcd slot (ports 35963 and 35964). The caller holds the reader lock.
void ForEachOnBothSlots(std::size_t count, const std::function<void(std::size_t index, int port)>& run);
