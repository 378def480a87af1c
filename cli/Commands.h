// The commands of kovalen-cli. Each runs the same logic as its dialog
// handler against a CCliView and returns the process exit status:
// 0 success, 1 the card or reader reported a failure, 2 usage / no reader,
// 130 interrupted (cli/CliError.h).
#pragma once

#include "session/ReadRequest.h"

#include <cstddef>
#include <string>
#include <vector>

class CCliView;
class CMemoryView;

// Output forms beyond the log text, all off by default.
struct CliOptions {
    bool json = false;     // one JSON object on standard output instead of the text
    bool atr = false;      // info: the ATR decoded after the device information
    bool timing = false;   // read: a timing line after each step and each cycle
};

// readers: index, card presence and name of each reader.
int CmdReaders(const CliOptions& options);
// apdu: the commands parsed from hex; false (with the usage error
// reported, *status its exit status) when one is not hex or too short.
bool ParseApdus(const std::vector<std::string>& texts, std::vector<std::vector<unsigned char>>* commands,
                bool json, int* status);
int CmdApdu(CCliView& view, const std::vector<std::vector<unsigned char>>& commands, const CliOptions& options);
// watch: reader and card events until maxEvents (0: until Ctrl-C).
int CmdWatch(int maxEvents, const CliOptions& options);
int CmdInfo(CCliView& view, const CliOptions& options);
int CmdParamsRead(CCliView& view, const CliOptions& options);
int CmdParamsWrite(CCliView& view, const std::vector<std::string>& fields, const CliOptions& options);  // SAM POLL TYPES SPEED
int CmdRfRead(CCliView& view, const CliOptions& options);
int CmdRfWrite(CCliView& view, const std::vector<std::string>& fields, const CliOptions& options);     // ten bytes, A row then B row
// read: the request as the options give it (its key the MRZ key or line,
// or a Card Access Number; --verify, --csca and --eac-dir its verification;
// its cycles counted only when continuous), the timing lines as options ask.
int CmdRead(CCliView& view, ReadRequest request, const CliOptions& options);
int CmdScript(CCliView& view, const std::string& file, const CliOptions& options);

// qualify: the battery against the reader and the card on it, and its
// report (report.html, report.json, CSV) in reportDir. Exit status 0 every
// check passed, 1 a check failed, 2 usage error or no reader, 3 incomplete
// (interrupted, or a part could not run).
struct QualifyCliOptions {
    std::string reportDir;
    std::string parts = "identity,transport,presence,documents";
    std::string key;                     // --mrz or --can
    int cycles = 10;
    std::string speeds = "106,212,424,848";
    double waitSeconds = 10;
    int presenceRounds = 1;
    bool case4All = false;
    std::size_t extendedStep = 8192;
    std::size_t extendedMax = 65535;
    std::size_t requireExtended = 0;
    std::string waitingCounters = "0,255";
};
int CmdQualify(const std::string& readerName, const QualifyCliOptions& options);

// Establishes the PC/SC context and chooses the reader: the named one, or
// the alphabetically first. Logs nothing. False when none is available.
bool CliSelectReader(CMemoryView& view, const std::string& readerName);
