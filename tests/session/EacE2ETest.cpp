// Chip and terminal authentication in a verified read, end to end:
// kovalen-cli read --verify [--eac-dir DIR] against the virtual reader's
// EAC data sets and the test PKI made with them.
#include "tests/session/CliReadE2E.h"
#include "tests/support/EacDataSets.h"

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const fs::path DATA = CVirtualReader::DataDir();
const fs::path EAC = DATA / "eac";
const std::string KEY = "L898902C3674081221204159";

const std::string READ = "hash DG1: match\nhash DG11: match\nhash DG2: match\nhash DG14: match\n";

// The lines of a read of an EAC data set that holds no DG15.
std::string Lines(const std::string& biometricHashes, const char* ca, const char* ta,
                  const std::string& biometricSizes, const char* verdict)
{
    return READ + biometricHashes + "signature: valid\nchain: valid\nchip authentication: " + ca +
           "\nterminal authentication: " + ta + "\n" + biometricSizes +
           "active authentication: not supported\nmrz key: match\nverdict: " + verdict + "\n";
}

std::uintmax_t SizeOf(const fs::path& file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

struct EacCase {
    std::string name;
    std::string set;                       // passport-eac-<set>
    std::vector<std::string> readerArgs;
    std::string eacDir;                    // under eac/; empty: no --eac-dir
    const char* ca;
    const char* ta;
    int biometrics;                        // read: bit 0 DG3, bit 1 DG4
    const char* verdict;
    int exitStatus;
};

// CA on each key kind and cipher (and with the cipher implied), PACE with
// the chip authentication mapping (and TA right after it), TA with the test
// PKI and its refusals,
// and the clone that has DG14 but not its key.
TEST(EacE2E, ChipAndTerminalAuthentication)
{
    if (!HaveEacData(EacDataSet("ecdh-3des")))
        FAIL() << EAC_DATA_MISSING;
    std::vector<EacCase> cases;
    for (const char* kind : {"ecdh", "dh"}) {
        for (const char* cipher : {"3des", "aes128", "aes192", "aes256", "noinfo"})
            cases.push_back({std::string(kind) + " " + cipher, std::string(kind) + "-" + cipher, {}, "", "valid",
                             "not configured", 0, "genuine", 0});
    }
    const std::vector<EacCase> more = {
        {"terminal", "ecdh-aes128", {}, "terminal", "valid", "valid", 3, "genuine", 0},
        {"terminal on a DH chip with 3DES", "dh-3des", {}, "terminal", "valid", "valid", 3, "genuine", 0},
        {"PACE with chip authentication mapping",
         "ecdh-aes128", {"--pace", "only", "--pace-mapping", "cam"}, "", "valid", "not configured", 0,
         "genuine", 0},
        {"terminal after PACE with chip authentication mapping: no chip authentication between",
         "ecdh-aes128", {"--pace", "only", "--pace-mapping", "cam"}, "terminal", "valid", "valid", 3, "genuine", 0},
        {"link certificate to a second CVCA", "ecdh-aes256", {}, "terminal-link", "valid", "valid", 3,
         "genuine", 0},
        {"terminal after PACE: ID_PICC from the chip's PACE key", "ecdh-aes256", {"--pace", "only"}, "terminal",
         "valid", "valid", 3, "genuine", 0},
        {"the right to read DG3 only", "ecdh-aes192", {}, "terminal-finger", "valid", "valid", 1, "genuine", 0},
        {"wrong terminal key", "ecdh-aes128", {}, "terminal-wrong-key", "valid", "refused", 0, "genuine", 0},
        {"expired terminal certificate", "ecdh-aes128", {}, "terminal-expired", "valid", "refused", 0,
         "genuine", 0},
        {"cloned chip", "ecdh-aes128", {"--ca-clone"}, "terminal", "invalid", "not checked", 0, "FAILED", 1},
        {"cloned DH chip", "dh-3des", {"--ca-clone"}, "", "invalid", "not configured", 0, "FAILED", 1},
        {"cloned chip under PACE with chip authentication mapping",
         "ecdh-aes128", {"--pace", "only", "--pace-mapping", "cam", "--ca-clone"}, "", "invalid",
         "not configured", 0, "FAILED", 1},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    for (const EacCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path set = DATA / ("passport-eac-" + c.set);
        CScratchDir dir;
        fs::create_directory("Logs");
        // An earlier holder's biometric files in the working folder: with a
        // terminal configured they never outlive the read of another document.
        if (!c.eacDir.empty()) {
            std::ofstream("DG3.bin") << "earlier holder";
            std::ofstream("DG4.bin") << "earlier holder";
        }
        std::vector<std::string> readerArgs = {"--card", "passport", "--data", set.string()};
        readerArgs.insert(readerArgs.end(), c.readerArgs.begin(), c.readerArgs.end());
        CVirtualReader reader(readerArgs);
        ASSERT_TRUE(reader.Ok());
        std::vector<std::string> cliArgs = {"--mrz", KEY, "--wait", "20", "--verify", "--csca",
                                            (set / "csca.pem").string()};
        if (!c.eacDir.empty())
            cliArgs.insert(cliArgs.end(), {"--eac-dir", (EAC / c.eacDir).string()});
        const ChildResult run = RunCli(reader.ReaderName(), cliArgs);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out;
        const std::uintmax_t dg3 = SizeOf(set / "0103");
        const std::uintmax_t dg4 = SizeOf(set / "0104");
        const bool readDg3 = (c.biometrics & 1) != 0;
        const bool readDg4 = (c.biometrics & 2) != 0;
        const std::string hashes =
            std::string(readDg3 ? "hash DG3: match\n" : "") + (readDg4 ? "hash DG4: match\n" : "");
        const std::string sizes = (readDg3 ? "EF.DG3 " + std::to_string(dg3) + " bytes\n" : std::string()) +
                                  (readDg4 ? "EF.DG4 " + std::to_string(dg4) + " bytes\n" : std::string());
        EXPECT_EQ(VerifyLines(run.out), Lines(hashes, c.ca, c.ta, sizes, c.verdict)) << run.out;
        // The biometric data goes to owner-only files, never to the output.
        EXPECT_EQ(fs::exists("DG3.bin"), readDg3);
        EXPECT_EQ(fs::exists("DG4.bin"), readDg4);
        if (readDg3) {
            EXPECT_EQ(SizeOf("DG3.bin"), dg3);
            struct stat info {};
            ASSERT_EQ(::stat("DG3.bin", &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            EXPECT_EQ(run.out.find("46495200"), std::string::npos) << "the fingerprint record's bytes";
        }
        EXPECT_EQ(run.out.find("is.pkcs8"), std::string::npos);
    }
}

// Chip and terminal authentication and DG3 and DG4 are steps of their own.
TEST(EacE2E, TimingLines)
{
    if (!HaveEacData(EacDataSet("ecdh-3des")))
        FAIL() << EAC_DATA_MISSING;
    const fs::path set = DATA / "passport-eac-ecdh-aes128";
    const ScratchReader scratch(PassportCard(set));
    ASSERT_TRUE(scratch.reader.Ok());
    const ChildResult timing = RunCli(scratch.reader.ReaderName(), {"--mrz", KEY, "--wait", "20", "--verify", "--timing",
                                                                    "--eac-dir", (EAC / "terminal").string()});
    EXPECT_EQ(timing.exitStatus, 0) << timing.out;
    for (const char* step : {"timing: chip authentication ", "timing: terminal authentication ", "timing: EF.DG3 ",
                             "timing: EF.DG4 "})
        EXPECT_NE(timing.out.find(step), std::string::npos) << step << "\n" << timing.out;
}

TEST(EacE2E, AnEacFolderWithoutTerminalIsAUsageError)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    fs::create_directory("empty");
    EXPECT_EQ(RunCli("no such reader", {"--mrz", KEY, "--verify", "--eac-dir", "empty"}).exitStatus, 2);
    EXPECT_EQ(RunCli("no such reader", {"--mrz", KEY, "--eac-dir", (EAC / "terminal").string()}).exitStatus, 2)
        << "--eac-dir needs --verify";
}

} // namespace
