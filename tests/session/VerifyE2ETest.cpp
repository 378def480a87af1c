// Document verification end to end: kovalen-cli read --verify against the
// virtual reader's signed specimen, each verdict and each CSCA input form.
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"

#include "tests/support/VReader.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const fs::path SPECIMEN = fs::path(CVirtualReader::DataDir()) / "passport";
const fs::path PKI = fs::path(CVirtualReader::DataDir()) / "pki";
const std::string KEY = "L898902C3674081221204159";

// kovalen-cli read on the reader, in the working directory.
ChildResult RunCli(const std::string& reader, const std::vector<std::string>& readArgs)
{
    std::vector<std::string> args = {"--reader", reader, "read"};
    args.insert(args.end(), readArgs.begin(), readArgs.end());
    return RunChild(KOVALEN_CLI_PATH, args);
}

// The verification lines: from the first "hash DG" line to the "verdict:" line.
std::string VerifyLines(const std::string& out)
{
    const auto start = out.find("\nhash DG");
    const auto verdict = out.find("verdict: ", start == std::string::npos ? 0 : start);
    if (start == std::string::npos || verdict == std::string::npos)
        return "";
    return out.substr(start + 1, out.find('\n', verdict) + 1 - start - 1);
}

std::string Lines(const std::string& hashes, const char* signature, const char* chain, const char* aa,
                  const char* mrz, const char* verdict)
{
    return hashes + "signature: " + signature + "\nchain: " + chain + "\nactive authentication: " + aa +
           "\nmrz key: " + mrz + "\nverdict: " + verdict + "\n";
}

const std::string ALL_MATCH =
    "hash DG1: match\nhash DG11: match\nhash DG2: match\nhash DG12: match\nhash DG15: match\n";

struct VerdictCase {
    const char* name;
    std::vector<std::string> readerArgs;
    std::vector<std::string> cliArgs;   // after --verify
    std::string lines;
    int exitStatus;
};

TEST(VerifyE2E, EachVerdict)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem") || !fs::exists(PKI / "csca.pem"))
        GTEST_SKIP() << "signed specimen missing";
    const std::string csca = (PKI / "csca.pem").string();
    const std::string other = "AB1234567<16901011731001";
    const VerdictCase cases[] = {
        {"genuine", {}, {"--csca", csca}, Lines(ALL_MATCH, "valid", "valid", "valid", "match", "genuine"), 0},
        {"no CSCA", {}, {}, Lines(ALL_MATCH, "valid", "no CSCA", "valid", "match", "not verified"), 0},
        {"wrong hash",
         {"--sod-corrupt-hash", "2"},
         {"--csca", csca},
         Lines("hash DG1: match\nhash DG11: match\nhash DG2: mismatch\nhash DG12: match\nhash DG15: match\n",
               "invalid", "valid", "valid", "match", "FAILED"),
         1},
        {"wrong signature",
         {"--sod-corrupt-signature"},
         {"--csca", csca},
         Lines(ALL_MATCH, "invalid", "valid", "valid", "match", "FAILED"),
         1},
        {"unknown CSCA",
         {},
         {"--csca", (PKI / "other-csca.pem").string()},
         Lines(ALL_MATCH, "valid", "no CSCA", "valid", "match", "not verified"),
         0},
        {"the CSCA's name on another key",
         {},
         {"--csca", (PKI / "impostor-csca.pem").string()},
         Lines(ALL_MATCH, "valid", "invalid", "valid", "match", "FAILED"),
         1},
        {"cloned chip",
         {"--aa-clone"},
         {"--csca", csca},
         Lines(ALL_MATCH, "valid", "valid", "invalid", "match", "FAILED"),
         1},
        {"MRZ mismatch",
         {"--mrz", other},
         {"--csca", csca},
         Lines(ALL_MATCH, "valid", "valid", "valid", "mismatch", "FAILED"),
         1},
        {"master list", {}, {"--csca", (PKI / "masterlist.ml").string()},
         Lines(ALL_MATCH, "valid", "valid", "valid", "match", "genuine"), 0},
        {"DER certificate", {}, {"--csca", (PKI / "csca.der").string()},
         Lines(ALL_MATCH, "valid", "valid", "valid", "match", "genuine"), 0},
        {"folder", {}, {"--csca", PKI.string()}, Lines(ALL_MATCH, "valid", "valid", "valid", "match", "genuine"), 0},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        fs::create_directory("Logs");
        std::vector<std::string> readerArgs = {"--card", "passport", "--data", SPECIMEN.string()};
        readerArgs.insert(readerArgs.end(), c.readerArgs.begin(), c.readerArgs.end());
        CVirtualReader reader(readerArgs);
        ASSERT_TRUE(reader.Ok());
        const std::string key = c.readerArgs.size() == 2 && c.readerArgs[0] == "--mrz" ? c.readerArgs[1] : KEY;
        std::vector<std::string> cliArgs = {"--mrz", key, "--wait", "20", "--verify"};
        cliArgs.insert(cliArgs.end(), c.cliArgs.begin(), c.cliArgs.end());
        const ChildResult run = RunCli(reader.ReaderName(), cliArgs);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out;
        EXPECT_EQ(VerifyLines(run.out), c.lines) << run.out;
        // After the document text, before the image line; never in the log text.
        EXPECT_LT(run.out.find("document:"), run.out.find("\nhash DG1:")) << run.out;
        EXPECT_LT(run.out.find("\nverdict:"), run.out.find("\nimage: ")) << run.out;
    }
}

TEST(VerifyE2E, LinesGoToTheWorkingLogAndContinuousPrintsTheLastCycle)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        GTEST_SKIP() << "signed specimen missing";
    CScratchDir dir;
    fs::create_directory("Logs");
    CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string()});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = RunCli(reader.ReaderName(), {"--mrz", KEY, "--wait", "20", "--continuous", "--cycles", "2",
                                                         "--verify", "--csca", (PKI / "csca.pem").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    const std::string expected = Lines(ALL_MATCH, "valid", "valid", "valid", "match", "genuine");
    EXPECT_EQ(VerifyLines(run.out), expected);
    EXPECT_EQ(run.out.find("verdict:"), run.out.rfind("verdict:")) << "printed once";
    EXPECT_NE(run.out.find("Num. 0002; Err 0000;"), std::string::npos) << run.out;

    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator("Logs"))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    std::string crlf;
    for (char ch : expected)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::string log = ReadWhole(logs[0]);
    const auto first = log.find(crlf);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(crlf, first + 1), std::string::npos) << "each cycle verifies";
}

TEST(VerifyE2E, SodIsReadWhenEfComDoesNotListIt)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        GTEST_SKIP() << "signed specimen missing";
    CScratchDir dir;
    fs::create_directory("Logs");
    fs::create_directory("set");
    for (const char* name : {"0101", "0102", "010B", "011D", "aa-key.pem"})
        fs::copy_file(SPECIMEN / name, fs::path("set") / name);
    // EF.COM listing DG1, DG2 and DG11 only.
    const unsigned char com[] = {0x60, 0x16, 0x5F, 0x01, 0x04, 0x30, 0x31, 0x30, 0x37, 0x5F, 0x36, 0x06, 0x30,
                                 0x34, 0x30, 0x30, 0x30, 0x30, 0x5C, 0x04, 0x61, 0x75, 0x6B, 0x00};
    WriteWhole("set/011E", std::string(reinterpret_cast<const char*>(com), sizeof com));
    CVirtualReader reader({"--card", "passport", "--data", (dir.Path() / "set").string(), "--mrz", KEY});
    ASSERT_TRUE(reader.Ok());

    const ChildResult plain = RunCli(reader.ReaderName(), {"--mrz", KEY, "--wait", "20"});
    EXPECT_EQ(plain.out.find("0x011D"), std::string::npos) << "without --verify only listed files are read";
    const ChildResult run = RunCli(reader.ReaderName(), {"--mrz", KEY, "--wait", "20", "--verify", "--csca",
                                                         (PKI / "csca.pem").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_NE(run.out.find("=> RF_Passport_ReadEF(0x011D, );\t\treturn: 0x0000;"), std::string::npos) << run.out;
    EXPECT_EQ(VerifyLines(run.out), Lines("hash DG1: match\nhash DG11: match\nhash DG2: match\n", "valid", "valid",
                                          "not supported", "match", "genuine"));
}

TEST(VerifyE2E, EcdsaActiveAuthenticationWithTheHashOfDg14)
{
    const fs::path set = fs::path(CVirtualReader::DataDir()) / "passport-ecdsa";
    if (!fs::exists(set / "aa-key.pem"))
        GTEST_SKIP() << "ECDSA data set missing";
    // DG14 is not in the read order: the verification reads it for the hash name.
    const std::string hashes = "hash DG1: match\nhash DG11: match\nhash DG2: match\nhash DG15: match\n"
                               "hash DG14: match\n";
    const struct {
        const char* name;
        std::vector<std::string> readerArgs;
        std::string lines;
        int exitStatus;
    } cases[] = {
        {"genuine", {}, Lines(hashes, "valid", "valid", "valid", "match", "genuine"), 0},
        {"cloned chip", {"--aa-clone"}, Lines(hashes, "valid", "valid", "invalid", "match", "FAILED"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        fs::create_directory("Logs");
        std::vector<std::string> readerArgs = {"--card", "passport", "--data", set.string()};
        readerArgs.insert(readerArgs.end(), c.readerArgs.begin(), c.readerArgs.end());
        CVirtualReader reader(readerArgs);
        ASSERT_TRUE(reader.Ok());
        const ChildResult run = RunCli(reader.ReaderName(), {"--mrz", KEY, "--wait", "20", "--verify", "--csca",
                                                             (set / "csca.pem").string()});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out;
        EXPECT_EQ(VerifyLines(run.out), c.lines) << run.out;
    }
}

TEST(VerifyE2E, UnreadableCscaPathIsAUsageError)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    const ChildResult run = RunCli("no such reader", {"--mrz", KEY, "--verify", "--csca", "missing.pem"});
    EXPECT_EQ(run.exitStatus, 2);
    const ChildResult without = RunCli("no such reader", {"--mrz", KEY, "--csca", "missing.pem"});
    EXPECT_EQ(without.exitStatus, 2) << "--csca needs --verify";
}

} // namespace
