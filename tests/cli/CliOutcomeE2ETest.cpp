// kovalen-cli's outcomes as a test engineer meets them, end to end against
// pcscd and the virtual reader: for each command line the exit status, the
// words standard error must hold (the file, argument or reason, codes with
// their names), and the same command line with --json: one object on
// standard output whose members hold the expected ones and which the
// schema accepts.
#include "tests/support/ChildProcess.h"
#include "tests/support/ReaderLock.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/VReader.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

enum class Where {
    NoService,    // PCSCLITE_CSOCK_NAME names a socket that is not there
    CpuCard,      // a CPU card on the virtual reader, --reader its index
    Passport,     // the specimen passport, --reader a unique part of its name
    EmptySlot,    // the virtual reader's slot without a card (reader lock held)
};

struct OutcomeCase {
    const char* name;
    Where where;
    std::vector<std::string> arguments;   // after the --reader option
    int status;
    std::vector<std::string> errWords;    // each in standard error
    json shape;                           // members the --json object holds (nested: recursively)
    bool makeLogs = true;                 // a Logs/ folder in the working directory
};

std::string Specimen()
{
    return (fs::path(CVirtualReader::DataDir()) / "passport").string();
}

std::string SpecimenKey()
{
    std::string key = ReadWhole(fs::path(Specimen()) / "MRZ.txt");
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    return key;
}

// Every member of expected is in actual with the same value; objects are
// compared member by member, so expected names only what matters.
bool Holds(const json& actual, const json& expected, std::string* where)
{
    if (expected.is_array()) {
        if (!actual.is_array() || actual.size() != expected.size())
            return *where = actual.dump() + " is not " + expected.dump(), false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (!Holds(actual[i], expected[i], where))
                return false;
        }
        return true;
    }
    if (!expected.is_object())
        return actual == expected || (*where = actual.dump() + " is not " + expected.dump(), false);
    if (!actual.is_object())
        return *where = actual.dump() + " is no object", false;
    for (const auto& [key, value] : expected.items()) {
        if (!actual.contains(key))
            return *where = "no member " + key, false;
        if (!Holds(actual[key], value, where)) {
            *where = key + ": " + *where;
            return false;
        }
    }
    return true;
}

std::string SchemaFaults(const std::vector<fs::path>& documents)
{
    std::vector<std::string> args = {VALIDATOR_PATH, SCHEMA_PATH};
    for (const fs::path& document : documents)
        args.push_back(document.string());
    const ChildResult run = RunChild(PYTHON_PATH, args);
    return run.exitStatus == 0 ? std::string() : run.out + run.err;
}

const char* const kScripts[][2] = {
    {"odd.cos", "// 选择\r\n00A404000\r\n"},
    {"word.cos", "00A4040007A0000000031010\r\n\r\n00A4 04 0G\r\n"},
    {"sw.cos", "00A4040007A0000000031010 SW:6A82\r\n"},
};

std::vector<OutcomeCase> Cases()
{
    const std::string key = SpecimenKey();
    return {
        // No PC/SC service: said on standard error with the way to start it.
        {"readers without service", Where::NoService, {"readers"}, 2, {"PC/SC service", "not reachable", "pcscd", "SCARD_E_NO_SERVICE"},
         {{"command", "readers"}, {"error", {{"kind", "service"}, {"name", "SCARD_E_NO_SERVICE"}}}}},
        {"info without service", Where::NoService, {"info"}, 2, {"PC/SC service", "not reachable", "0x8010001D"},
         {{"command", "info"}, {"status", 2}, {"error", {{"kind", "service"}, {"code", "0x8010001D"}}}}},
        {"watch without service", Where::NoService, {"watch"}, 2, {"not reachable"}, {{"error", {{"kind", "service"}}}}},

        // Usage and input errors: exit 2, naming the argument; nothing runs.
        {"params field not hex", Where::CpuCard, {"params", "write", "01", "0A", "03", "ZZ"}, 2, {"SPEED", "\"ZZ\"", "not hex"},
         {{"status", 2}, {"error", {{"kind", "usage"}, {"argument", "SPEED"}}}}},
        {"rf write refused", Where::CpuCard,
         {"rf", "write", "29", "29", "2A", "2A", "2B", "2B", "30", "30", "31", "31"}, 1,
         {"rf write:", "the reader refused the write", "6A80"},
         {{"command", "rf write"}, {"status", 1}, {"error", {{"kind", "reader"}, {"sw", "6A80"}}}}},
        {"cycles without continuous", Where::CpuCard, {"read", "--mrz", key, "--cycles", "5"}, 2, {"--cycles", "--continuous"},
         {{"command", "read"}, {"error", {{"kind", "usage"}}}}},
        {"negative wait", Where::CpuCard, {"read", "--mrz", key, "--wait", "-1"}, 2, {"--wait", "\"-1\""},
         {{"error", {{"kind", "usage"}}}}},
        {"EAC folder without a terminal", Where::CpuCard, {"read", "--mrz", key, "--verify", "--eac-dir", "/"}, 2,
         {"read:", "--eac-dir", "no terminal certificate"},
         {{"command", "read"}, {"error", {{"kind", "usage"}, {"argument", "--eac-dir"}}}}},
        {"CSCA path without a certificate", Where::CpuCard, {"read", "--mrz", key, "--verify", "--csca", "/nonexistent"},
         2, {"read:", "--csca", "/nonexistent"}, {{"command", "read"}, {"error", {{"kind", "usage"}, {"argument", "--csca"}}}}},
        {"apdu not hex", Where::CpuCard, {"apdu", "00A40400", "00B0ZZ00"}, 2, {"HEX 2", "00B0ZZ00", "not hex"},
         {{"command", "apdu"}, {"error", {{"argument", "HEX 2"}}}}},
        {"apdu odd length", Where::CpuCard, {"apdu", "00A404000"}, 2, {"HEX 1", "odd number"}, {{"error", {{"kind", "usage"}}}}},
        {"reader index out of range", Where::CpuCard, {"--reader", "9", "info"}, 2, {"index 9"},
         {{"error", {{"kind", "reader"}, {"argument", "--reader"}}}}},
        {"reader part of two names", Where::CpuCard, {"--reader", "Virtual PCD", "info"}, 2, {"matches 2 readers"},
         {{"error", {{"kind", "reader"}}}}},

        // Scripts: the file, or file:line and the reason.
        {"script missing", Where::CpuCard, {"script", "nosuch.cos"}, 1, {"nosuch.cos", "No such file"},
         {{"result", 0x1100}, {"error", {{"kind", "file"}, {"file", "nosuch.cos"}}}}},
        {"script odd hex", Where::CpuCard, {"script", "odd.cos"}, 1, {"odd.cos:2:", "odd number of hex digits"},
         {{"error", {{"kind", "script"}, {"file", "odd.cos"}, {"line", 2}}}}},
        {"script word not hex", Where::CpuCard, {"script", "word.cos"}, 1, {"word.cos:3:", "not hex", "\"G\""},
         {{"error", {{"line", 3}}}}},
        {"script status word", Where::CpuCard, {"script", "sw.cos"}, 1, {"sw.cos:1:", "status word 9000", "expected 6A82"},
         {{"error", {{"line", 1}}}}},

        // One-off APDUs: the status word decoded beside it.
        {"apdu select", Where::CpuCard, {"apdu", "00A4040007A0000000031010"}, 0, {},
         {{"command", "apdu"}, {"status", 0}, {"exchanges", json::array({{{"sw", "9000"}, {"meaning", "no further qualification"}}})}}},
        {"apdu error status", Where::CpuCard, {"apdu", "00A4040007A0000000031010", "00 B0 00 00 02"}, 1,
         {"6A82 (file or application not found)", "00B0000002"},
         {{"status", 1}, {"exchanges", json::array({{{"sw", "9000"}}, {{"sw", "6A82"}, {"data", ""}}})}}},
        {"readers by index", Where::CpuCard, {"readers"}, 0, {}, {{"command", "readers"}, {"status", 0}}},

        // Reads: the Logs/ folder by its path, no card in time, cycles that failed.
        {"read without Logs", Where::Passport, {"read", "--mrz", key}, 2, {"Logs", "does not exist", "mkdir Logs"},
         {{"command", "read"}, {"error", {{"kind", "file"}}}}, false},
        {"read wrong key", Where::Passport, {"read", "--mrz", "L898902C<369080619406236"}, 1,
         {"1 of 1 cycles failed", "authentication"}, {{"status", 1}, {"error", {{"kind", "card"}}}}},
        {"no card came", Where::EmptySlot, {"read", "--mrz", key, "--wait", "0.5"}, 2,
         {"no card came within 0.5 s", "SCARD_E_NO_SMARTCARD"},
         {{"status", 2}, {"error", {{"kind", "timeout"}, {"name", "SCARD_E_NO_SMARTCARD"}}}}},
        {"info without card", Where::EmptySlot, {"info"}, 2, {"no connection", "0x8010000C (SCARD_E_NO_SMARTCARD)"},
         {{"error", {{"kind", "connection"}}}}},
    };
}

TEST(CliOutcome, ExitStatusStandardErrorAndJsonOfEachCommandLine)
{
    CScratchDir dir;
    for (const auto& [name, text] : kScripts)
        WriteWhole(name, text);
    std::vector<fs::path> documents;
    auto run = [&](const OutcomeCase& c, const std::vector<std::string>& reader, const ChildSetup& setup) {
        SCOPED_TRACE(c.name);
        if (c.makeLogs)
            fs::create_directories("Logs");
        else
            fs::remove_all("Logs");
        std::vector<std::string> args = reader;
        if (!c.arguments.empty() && c.arguments[0] == "--reader")
            args.clear();
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        const ChildResult text = RunChild(KOVALEN_CLI_PATH, args, setup);
        EXPECT_EQ(text.exitStatus, c.status) << text.out << text.err;
        for (const std::string& word : c.errWords)
            EXPECT_NE(text.err.find(word), std::string::npos) << "stderr lacks \"" << word << "\":\n" << text.err;
        EXPECT_EQ(text.err.empty(), c.errWords.empty()) << text.err;

        args.push_back("--json");
        const ChildResult asJson = RunChild(KOVALEN_CLI_PATH, args, setup);
        EXPECT_EQ(asJson.exitStatus, c.status) << asJson.out << asJson.err;
        const json object = json::parse(asJson.out, nullptr, false);
        ASSERT_TRUE(object.is_object()) << asJson.out;
        EXPECT_EQ(object["status"], c.status);
        std::string where;
        EXPECT_TRUE(Holds(object, c.shape, &where)) << where << "\n" << asJson.out;
        documents.push_back(dir.Path() / (std::string(c.name) + ".json"));
        WriteWhole(documents.back(), asJson.out);
    };
    const std::vector<OutcomeCase> cases = Cases();
    auto each = [&](Where where, const std::vector<std::string>& reader, const ChildSetup& setup) {
        for (const OutcomeCase& c : cases) {
            if (c.where == where)
                run(c, reader, setup);
        }
    };
    ChildSetup noService;
    noService.environment = {{"PCSCLITE_CSOCK_NAME", (dir.Path() / "no-such-socket").string()}};
    each(Where::NoService, {}, noService);
    {
        WriteWhole("card-table.txt", "00A4040007A0000000031010 = 6F038401AA9000\n00B0000002 = 6A82\n");
        // The reader refuses the RF register write.
        CVirtualReader reader({"--card", "cpu", "--cpu-apdu-table", (dir.Path() / "card-table.txt").string(),
                               "--sw", "FF000511=6A80"});
        ASSERT_TRUE(reader.Ok());
        each(Where::CpuCard, {"--reader", reader.ReaderName() == "Virtual PCD 00 00" ? "0" : "1"}, {});
    }
    {
        CVirtualReader reader({"--card", "passport", "--data", Specimen()});
        ASSERT_TRUE(reader.Ok());
        each(Where::Passport, {"--reader", reader.ReaderName().substr(reader.ReaderName().size() - 5)}, {});
    }
    {
        const std::shared_ptr<CReaderLock> lock = CReaderLock::Acquire();
        ASSERT_TRUE(lock->Held());
        each(Where::EmptySlot, {"--reader", "Virtual PCD 00 00"}, {});
    }
    EXPECT_EQ(SchemaFaults(documents), "");
}

// Waiting for a card the waiting line is printed once while it stays the
// same; Ctrl-C ends the single read with exit status 130.
TEST(CliOutcome, WaitingLineOnceAndCtrlCEndsWith130)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    const std::shared_ptr<CReaderLock> lock = CReaderLock::Acquire();
    ASSERT_TRUE(lock->Held());
    CChild cli(KOVALEN_CLI_PATH, {"--reader", "Virtual PCD 00 00", "read", "--mrz", SpecimenKey(), "--wait", "0"});
    ASSERT_TRUE(cli.WaitForOutput([](const std::string& out) { return out.find("请放卡 0x8010000C\n") != std::string::npos; }));
    cli.Signal(SIGINT);
    const ChildResult end = cli.Finish();
    EXPECT_EQ(end.exitStatus, 130) << end.err;
    EXPECT_EQ(end.out, "请放卡 0x8010000C\n");
    EXPECT_NE(end.err.find("interrupted"), std::string::npos) << end.err;
}

// watch: a card put on and taken off are two events, each with the reader,
// the inserted one with its ATR.
TEST(CliOutcome, WatchReportsACardPutOnAndTakenOff)
{
    const std::shared_ptr<CReaderLock> lock = CReaderLock::Acquire();
    ASSERT_TRUE(lock->Held());
    CChild cli(KOVALEN_CLI_PATH, {"watch", "--events", "2", "--json"});
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (cli.Errors().find("watching") == std::string::npos && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(cli.Errors().find("watching"), std::string::npos) << cli.Errors();
    std::string readerName;
    {
        CVirtualReader reader({"--card", "cpu"});
        ASSERT_TRUE(reader.Ok());
        readerName = reader.ReaderName();
    }
    const ChildResult end = cli.Finish();
    EXPECT_EQ(end.exitStatus, 0) << end.err;
    const json object = json::parse(end.out, nullptr, false);
    ASSERT_TRUE(object.is_object()) << end.out;
    ASSERT_EQ(object["events"].size(), 2u) << end.out;
    EXPECT_EQ(object["events"][0]["event"], "card inserted");
    EXPECT_EQ(object["events"][0]["reader"], readerName);
    EXPECT_TRUE(object["events"][0]["atr"].is_string()) << end.out;
    EXPECT_EQ(object["events"][1]["event"], "card removed");
    EXPECT_TRUE(object["events"][1]["atr"].is_null());
}

// With timing on, the working log keeps what the pane shows of it: the
// timing lines, and at the end of a continuous run its summary and errors
// lines, after the last statistics line.
TEST(CliOutcome, TimedContinuousReadKeepsTimingAndSummaryInTheWorkingLog)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    CVirtualReader reader({"--card", "passport", "--data", Specimen()});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = RunChild(KOVALEN_CLI_PATH, {"--reader", reader.ReaderName(), "read", "--mrz", SpecimenKey(),
                                                        "--continuous", "--cycles", "2", "--timing"});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator("Logs"))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ReadWhole(logs[0]);
    EXPECT_NE(log.find("timing: EF.DG2 19364 bytes, "), std::string::npos) << log;
    EXPECT_NE(log.find("timing: cycle "), std::string::npos) << log;
    const std::size_t last = log.find("Num. 0002; Err 0000;");
    const std::size_t summary = log.find("\r\nsummary: 2 cycles, 0 errors, min ");
    ASSERT_NE(last, std::string::npos) << log;
    ASSERT_NE(summary, std::string::npos) << log;
    EXPECT_LT(last, summary);
    EXPECT_NE(log.find("\r\nerrors: authentication 0, ", summary), std::string::npos) << log;
    // The pane's lines are the file's: the summary line is printed as written.
    const std::size_t end = log.find("\r\n", summary + 2);
    const std::string line = log.substr(summary + 2, end - summary - 2);
    EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << run.out;
}

} // namespace
