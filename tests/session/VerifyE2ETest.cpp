// Document verification end to end: kovalen-cli read --verify against the
// virtual reader's signed specimen, each verdict and each CSCA input form.
#include "tests/session/CliReadE2E.h"

#include <csignal>
#include <memory>

namespace fs = std::filesystem;

namespace {

const fs::path PKI = fs::path(CVirtualReader::DataDir()) / "pki";
const std::string KEY = "L898902C3674081221204159";

std::string Lines(const std::string& hashes, const char* signature, const char* chain, const char* aa,
                  const char* mrz, const char* verdict)
{
    return hashes + "signature: " + signature + "\nchain: " + chain + "\nactive authentication: " + aa +
           "\nmrz key: " + mrz + "\nverdict: " + verdict + "\n";
}

const std::string ALL_MATCH =
    "hash DG1: match\nhash DG11: match\nhash DG2: match\nhash DG12: match\nhash DG15: match\n";

// kovalen-cli read --verify of the specimen's key on the reader, against a CSCA.
ChildResult VerifiedRead(const CVirtualReader& reader, const std::string& csca)
{
    return RunCli(reader.ReaderName(), {"--mrz", KEY, "--wait", "20", "--verify", "--csca", csca});
}

// A read whose one cycle ends as an error, with these verification lines.
void ExpectFailedCycle(const ChildResult& run, const std::string& lines)
{
    EXPECT_EQ(run.exitStatus, 1) << run.out;
    EXPECT_NE(run.out.find("Num. 0001; Err 0001;"), std::string::npos) << run.out;
    EXPECT_EQ(VerifyLines(run.out), lines) << run.out;
}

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
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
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
        const ScratchReader scratch(PassportCard(SPECIMEN, c.readerArgs));
        ASSERT_TRUE(scratch.reader.Ok());
        const std::string key = c.readerArgs.size() == 2 && c.readerArgs[0] == "--mrz" ? c.readerArgs[1] : KEY;
        std::vector<std::string> cliArgs = {"--mrz", key, "--wait", "20", "--verify"};
        cliArgs.insert(cliArgs.end(), c.cliArgs.begin(), c.cliArgs.end());
        const ChildResult run = RunCli(scratch.reader.ReaderName(), cliArgs);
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
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
    const ScratchReader scratch(PassportCard(SPECIMEN));
    ASSERT_TRUE(scratch.reader.Ok());
    const ChildResult run = RunCli(scratch.reader.ReaderName(), {"--mrz", KEY, "--wait", "20", "--continuous", "--cycles",
                                                                 "2", "--verify", "--csca", (PKI / "csca.pem").string()});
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

// A copy of the specimen's files in folder set (those named; all but
// EF.COM when none are) under the EF.COM given: EF.COM is not signed.
void WriteSpecimenCopy(const fs::path& set, const std::string& com, std::initializer_list<const char*> names = {})
{
    fs::create_directory(set);
    if (names.size() == 0) {
        for (const auto& entry : fs::directory_iterator(SPECIMEN))
            if (entry.path().filename() != "011E")
                fs::copy_file(entry.path(), set / entry.path().filename());
    }
    for (const char* name : names)
        fs::copy_file(SPECIMEN / name, set / name);
    WriteWhole(set / "011E", com);
}

// An EF.COM that lists DG1, DG2 and DG11 only.
const std::string SHORT_LIST_COM("\x60\x16\x5F\x01\x04\x30\x31\x30\x37\x5F\x36\x06\x30"
                                 "\x34\x30\x30\x30\x30\x5C\x04\x61\x75\x6B\x00",
                                 24);

// EF.SOD, and the DG15 the security object lists, are read though EF.COM
// lists neither.
TEST(VerifyE2E, SodIsReadWhenEfComDoesNotListIt)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
    CScratchDir dir;
    fs::create_directory("Logs");
    WriteSpecimenCopy("set", SHORT_LIST_COM, {"0101", "0102", "010B", "010F", "011D", "aa-key.pem"});
    CVirtualReader reader({"--card", "passport", "--data", (dir.Path() / "set").string(), "--mrz", KEY});
    ASSERT_TRUE(reader.Ok());

    const ChildResult plain = RunCli(reader.ReaderName(), {"--mrz", KEY, "--wait", "20"});
    EXPECT_EQ(plain.out.find("0x011D"), std::string::npos) << "without --verify only listed files are read";
    const ChildResult run = VerifiedRead(reader, (PKI / "csca.pem").string());
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_NE(run.out.find("=> RF_Passport_ReadEF(0x011D, );\t\treturn: 0x0000;"), std::string::npos) << run.out;
    EXPECT_EQ(VerifyLines(run.out), Lines("hash DG1: match\nhash DG11: match\nhash DG2: match\nhash DG15: match\n",
                                          "valid", "valid", "valid", "match", "genuine"));
}

// A clone copies every file and leaves DG15 out of EF.COM, so that it is
// never asked INTERNAL AUTHENTICATE: the security object lists DG15, so it
// is read and the chip is asked all the same. A chip that will not give
// the DG15 the security object lists is not verified.
TEST(VerifyE2E, ACloneCannotDodgeActiveAuthentication)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
    const std::string csca = (PKI / "csca.pem").string();
    const std::string read = "hash DG1: match\nhash DG11: match\nhash DG2: match\n";
    const struct {
        const char* name;
        std::initializer_list<const char*> files;
        std::vector<std::string> readerArgs;
        std::string lines;
    } cases[] = {
        {"DG15 held back from EF.COM, another key answers",
         {"0101", "0102", "010B", "010F", "011D", "aa-key.pem"},
         {"--aa-clone"},
         Lines(read + "hash DG15: match\n", "valid", "valid", "invalid", "match", "FAILED")},
        {"DG15 refused", {"0101", "0102", "010B", "011D", "aa-key.pem"}, {},
         Lines(read, "valid", "valid", "not checked", "match", "not verified")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        fs::create_directory("Logs");
        WriteSpecimenCopy("set", SHORT_LIST_COM, c.files);
        std::vector<std::string> readerArgs = {"--mrz", KEY};
        readerArgs.insert(readerArgs.end(), c.readerArgs.begin(), c.readerArgs.end());
        CVirtualReader reader(PassportCard(dir.Path() / "set", readerArgs));
        ASSERT_TRUE(reader.Ok());
        const ChildResult run = VerifiedRead(reader, csca);
        ExpectFailedCycle(run, c.lines);
    }
}

// EF.COM listing nothing: what the security object lists is read and
// verified all the same, and DG1, read for the check, is shown as well.
TEST(VerifyE2E, AnEfComListingNothingHidesNothing)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
    CScratchDir dir;
    fs::create_directory("Logs");
    WriteSpecimenCopy("set", std::string("\x60\x02\x5C\x00", 4));
    CVirtualReader reader({"--card", "passport", "--data", (dir.Path() / "set").string()});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = VerifiedRead(reader, (PKI / "csca.pem").string());
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(VerifyLines(run.out),
              Lines("hash DG1: match\nhash DG15: match\n", "valid", "valid", "valid", "match", "genuine"));
    EXPECT_NE(run.out.find("\ndocument:\n姓名: ERIKSSON ANNAMARIA\n"), std::string::npos) << run.out;
}

// A read broken by the card or the link is no forgery: what did not arrive
// is not checked, the verdict is "not verified" and the cycle an error. A
// response whose MAC is wrong ends the secure messaging: INTERNAL
// AUTHENTICATE is not sent on it.
TEST(VerifyE2E, ABrokenReadIsNotVerifiedNeverFailed)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
    const std::string csca = (PKI / "csca.pem").string();
    const struct {
        const char* name;
        std::vector<std::string> readerArgs;
        std::string lines;
    } cases[] = {
        {"card pulled during DG2", {"--remove-after", "20"},
         Lines("hash DG1: not checked\nhash DG11: not checked\n", "not checked", "not checked", "not checked",
               "match", "not verified")},
        // The last protected response of the read: the end of EF.SOD.
        {"wrong MAC at the end of EF.SOD", {"--corrupt-mac", "112"},
         Lines("hash DG1: not checked\nhash DG11: not checked\nhash DG2: not checked\nhash DG12: not checked\n"
               "hash DG15: not checked\n",
               "not checked", "not checked", "not checked", "match", "not verified")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        fs::create_directory("Logs");
        std::vector<std::string> readerArgs = {"--exchange-log", (dir.Path() / "exchanges.log").string()};
        readerArgs.insert(readerArgs.end(), c.readerArgs.begin(), c.readerArgs.end());
        CVirtualReader reader(PassportCard(SPECIMEN, readerArgs));
        ASSERT_TRUE(reader.Ok());
        const ChildResult run = VerifiedRead(reader, csca);
        ExpectFailedCycle(run, c.lines);
        EXPECT_EQ(ReadWhole(dir.Path() / "exchanges.log").find("> 0C88"), std::string::npos)
            << "INTERNAL AUTHENTICATE sent on a broken session";
    }
}

// Opened with a Card Access Number, the document has no MRZ key to compare
// with DG1: the key is not checked, and the document can be genuine.
TEST(VerifyE2E, ACanOpenedDocumentHasNoMrzKeyToCheck)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
    const ScratchReader scratch(PassportCard(SPECIMEN, {"--pace", "only", "--can", "123456"}));
    ASSERT_TRUE(scratch.reader.Ok());
    const ChildResult run = RunCli(scratch.reader.ReaderName(),
                                   {"--can", "123456", "--wait", "20", "--verify", "--csca", (PKI / "csca.pem").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(VerifyLines(run.out), Lines(ALL_MATCH, "valid", "valid", "valid", "not checked", "genuine")) << run.out;
    EXPECT_NE(run.out.find("\naccess: PACE id-PACE-ECDH-GM-AES-CBC-CMAC-128 brainpoolP256r1 CAN\n"), std::string::npos)
        << run.out;
}

// A continuous read verifies each document by its own EF.COM: a second
// document that holds no DG12 is not asked for the DG12 the first listed.
TEST(VerifyE2E, EachDocumentIsReadByItsOwnEfCom)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
    CScratchDir dir;
    fs::create_directory("Logs");
    // DG1, DG2, DG11, DG15 and EF.SOD, listed; no DG12.
    WriteSpecimenCopy("second",
                      std::string("\x60\x17\x5F\x01\x04\x30\x31\x30\x37\x5F\x36\x06\x30"
                                  "\x34\x30\x30\x30\x30\x5C\x05\x61\x75\x6B\x6F\x77",
                                  25),
                      {"0101", "0102", "010B", "010F", "011D", "aa-key.pem"});

    const std::shared_ptr<CReaderLock> lock = CReaderLock::Acquire();   // both documents on our slot
    ASSERT_TRUE(lock->Held());
    auto first = std::make_unique<CVirtualReader>(std::vector<std::string>{"--card", "passport", "--data", SPECIMEN.string()});
    ASSERT_TRUE(first->Ok());
    const std::string name = first->ReaderName();
    CChild cli(KOVALEN_CLI_PATH, {"--reader", name, "read", "--mrz", KEY, "--continuous", "--verify", "--csca",
                                  (PKI / "csca.pem").string()});
    ASSERT_TRUE(cli.WaitForOutput([](const std::string& out) { return out.find("Num. 0001;") != std::string::npos; }))
        << cli.Output();
    first.reset();
    CVirtualReader second({"--card", "passport", "--data", (dir.Path() / "second").string()});
    ASSERT_TRUE(second.Ok());
    ASSERT_TRUE(cli.WaitForOutput([](const std::string& out) { return out.find("Num. 0002;") != std::string::npos; }))
        << cli.Output();
    cli.Signal(SIGINT);
    const ChildResult end = cli.Finish();
    EXPECT_NE(end.out.find("Num. 0002; Err 0000;"), std::string::npos) << end.out;
    EXPECT_EQ(VerifyLines(end.out),
              Lines("hash DG1: match\nhash DG11: match\nhash DG2: match\nhash DG15: match\n", "valid", "valid",
                    "valid", "match", "genuine"))
        << end.out;
}

TEST(VerifyE2E, EcdsaActiveAuthenticationWithTheHashOfDg14)
{
    const fs::path set = fs::path(CVirtualReader::DataDir()) / "passport-ecdsa";
    if (!fs::exists(set / "aa-key.pem"))
        FAIL() << "ECDSA data set missing (the build makes it: target kovalen-sim-data)";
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
        const ScratchReader scratch(PassportCard(set, c.readerArgs));
        ASSERT_TRUE(scratch.reader.Ok());
        const ChildResult run = VerifiedRead(scratch.reader, (set / "csca.pem").string());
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
