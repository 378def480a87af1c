// The commands of kovalen-cli. Each runs the same logic as its dialog
// handler against a CCliView and returns the process exit status:
// 0 success, 1 the card or reader reported a failure, 2 usage / no reader.
#pragma once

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

int CmdReaders(CCliView& view);
int CmdInfo(CCliView& view, const CliOptions& options);
int CmdParamsRead(CCliView& view, const CliOptions& options);
int CmdParamsWrite(CCliView& view, const std::vector<std::string>& fields);  // SAM POLL TYPES SPEED
int CmdRfRead(CCliView& view, const CliOptions& options);
int CmdRfWrite(CCliView& view, const std::vector<std::string>& fields);      // ten bytes, A row then B row
struct ReadVerifyOptions {
    bool enable = false;      // --verify
    std::string cscaPath;     // --csca
    std::string eacDir;       // --eac-dir: the terminal's EAC folder
};
// mrz: the MRZ key or line, or a Card Access Number; access: auto|bac|pace,
// or empty for [Passport] Access of config.ini.
int CmdRead(CCliView& view, const std::string& mrz, const std::string& access, bool continuous,
            int cycles, double waitSeconds, const CliOptions& options, const ReadVerifyOptions& verify = {});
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
