// Settings of one kovalen-vreader run, from the command line and an
// optional profile file (the command line wins).
#pragma once

#include "sim/Bytes.h"
#include "sim/PaceConfig.h"
#include "sim/PcscTestCard.h"

#include <string>
#include <vector>

enum class CardKind { Passport, IdCard, Cpu, S50, S70, Ultralight, PcscTest };
enum class SmErrorForm { Plain, Protected, Protected9000 };
enum class CpuAuthAlg { Tdes, Sm4, Any };

struct SwRule {
    Bytes prefix;            // matched against the command (its plain form under SM)
    std::uint16_t sw = 0;
};

// --rate speed: the air time follows the reader's speed-limit parameter.
constexpr int kRateFromSpeed = -1;

struct VOptions {
    std::string host = "127.0.0.1";
    int port = 35963;
    CardKind card = CardKind::Passport;
    bool typeB = false;
    bool noPcscAtr = false;
    std::string readerDesc;
    Bytes sysParams;
    Bytes rfParams;
    std::string exchangeLog;

    // travel document
    std::string dataDir;
    std::string mrz;
    Bytes rndIcc;
    Bytes kIcc;
    SmErrorForm smErrors = SmErrorForm::Protected;
    std::string aaKey;            // active-authentication private key (PEM); default <data>/aa-key.pem
    bool aaClone = false;         // answer INTERNAL AUTHENTICATE with another key
    long sodCorruptHash = 0;      // data group whose hash in EF.SOD is changed; 0 none
    bool sodCorruptSignature = false;
    PaceConfig pace;
    std::string caKey;            // chip authentication private key (PEM); default <data>/ca-key.pem
    bool caClone = false;         // chip authentication with another key (a clone)
    std::string eacCvca;          // the chip's CVCA certificate; default <data>/cvca.cvcert
    std::string eacDate;          // the chip's current date, YYMMDD; default the CVCA's effective date
    bool extendedLength = false;  // EF.ATR/INFO offers extended lengths and READ BINARY takes them
    long extendedRefuseAfter = -1; // protected extended reads answered before 6700; -1 never

    // identity card
    std::string idcardFile;
    unsigned chunk = 510;

    // CPU card
    Bytes cpuTdesKey;
    Bytes cpuSm4Key;
    Bytes cpuAuthHeader;
    CpuAuthAlg cpuAuthAlg = CpuAuthAlg::Tdes;
    std::string cpuApduTable;

    // PC/SC test card
    PcscTestConfig pcscTest;

    // the operator: card movements
    long liftAfterRepeats = 0;    // the same command this many times in a row lifts the card; 0 off
    bool hasNextCard = false;     // after the first lift, this card is put back instead
    CardKind nextCard = CardKind::Passport;

    // fault injection
    long removeAfter = -1;        // command APDUs answered before the card leaves
    long reinsertAfterMs = -1;    // -1: stays away
    long corruptMac = 0;          // 1-based index of the protected response; 0 off
    std::vector<SwRule> swRules;
    long swAt = 0;                // 1-based index of the command APDU answered swAtSw; 0 off
    std::uint16_t swAtSw = 0;
    bool emptyRead = false;
    long announceLength = -1;
    int announceFile = -1;        // -1: every elementary file
    int rate = 0;                 // kbit/s; 0: no air time; kRateFromSpeed: the speed-limit parameter's
    long stallMs = 0;             // every answer held back this long; 0 off
    long stallFrom = 1;           // from this command APDU on (counted from 1)
};

// Fills the defaults that depend on other settings or on the executable's
// location. argv0 locates the sample data built beside the executable.
void CompleteDefaults(VOptions* options, const char* argv0);

// 0: run; 1: --help or --version was printed (exit 0); 2: usage error printed (exit 2).
int ParseCommandLine(int argc, char** argv, VOptions* options);

// The sample data of the running executable (argv0 only when /proc/self/exe
// cannot be read): see SampleDataDirOf.
std::string SampleDataDir(const char* argv0);

// The sample data of the executable at path: data/ beside it (the build
// tree), else the installed data folder reached from the executable's own
// folder (bin/../share/kovalen/data), so an installed tree finds its own data
// wherever it lies (a DESTDIR, a moved prefix); data/ beside it when neither is there.
std::string SampleDataDirOf(const std::string& executable);
