// The runs faults are injected into, and what a clean run of each gives:
// how many commands, which are protected, after which one the holder's name
// is known, and the pictures shown.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct FaultFlow {
    std::string name;
    std::vector<std::string> readerArgs;   // kovalen-vreader options
    std::vector<std::string> cliArgs;      // kovalen-cli command and its options
    bool isRead = false;                   // statistics line, working log, pictures
    std::map<std::string, std::string> files;   // put into the working directory first
};

struct Baseline {
    unsigned commands = 0;          // command APDUs of a clean run
    unsigned firstProtected = 0;    // 1-based index of the first protected command; 0 none
    unsigned protectedCommands = 0;
    unsigned cardAccessProbe = 0;   // 1-based index of the plain SELECT of EF.CardAccess; 0 none
    unsigned holderKnownAfter = 0;  // last command of the DG1 read; 0: the run names no holder
    std::string documentNumber;
    std::map<std::string, std::string> pictures;   // file name -> bytes, as a clean run shows them
};

// The passport read of the specimen, the identity-card read and the script
// with the three authentication statements.
std::vector<FaultFlow> FaultFlows();

// Pictures of an earlier document, put where a run writes its own.
extern const std::map<std::string, std::string> kEarlierPictures;

// Prepares a working directory for one run of the flow: Logs/, the flow's
// files, the decoder plug-in and the earlier document's pictures.
void PrepareWorkDir(const std::filesystem::path& dir, const FaultFlow& flow);

// Counts and pictures of a clean run: exchangeLog is the virtual reader's
// log of it, dir its working directory, out its standard output.
Baseline BaselineOf(const FaultFlow& flow, const std::string& exchangeLog, const std::filesystem::path& dir,
                    const std::string& out);

// The files named by "image: " lines of the command line's output, in order.
std::vector<std::string> ShownPictures(const std::string& out);
