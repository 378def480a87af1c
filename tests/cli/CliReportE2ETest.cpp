// kovalen-cli's operator reports end to end, against pcscd and the virtual
// reader: the --json object of every command checked against the schema
// documented in README.md, and the timing and summary lines of a timed
// continuous read checked for consistency with each other and with the air
// time the virtual reader models (a lower bound of the time measured).
#include "tests/reader/ExchangeRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"

#include "sim/AirTime.h"
#include "tests/support/EacDataSets.h"
#include "tests/support/VReader.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs kovalen-cli on the reader in the current working directory.
ChildResult RunCli(const std::string& reader, const std::vector<std::string>& arguments)
{
    // The reader option goes in front, so callers pass a list that starts at the subcommand, and
    // the same list works with whichever reader name the test obtained.
    std::vector<std::string> args = {"--reader", reader};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return RunChild(KOVALEN_CLI_PATH, args);
}

// The schema validator's verdict on the documents: empty when all are valid.
std::string SchemaFaults(const std::vector<fs::path>& documents)
{
    // The schema comes first and the documents follow, so one validator process judges the whole
    // batch. With no documents the script gets the schema alone.
    std::vector<std::string> args = {VALIDATOR_PATH, SCHEMA_PATH};
    for (const fs::path& document : documents)
        args.push_back(document.string());
    const ChildResult run = RunChild(PYTHON_PATH, args);
    // An empty string means valid to the callers, so a validator that exits non-zero without
    // printing anything needs a text of its own. Otherwise a crash would pass for success.
    if (run.exitStatus != 0)
        return run.out.empty() && run.err.empty() ? "validator failed" : run.out + run.err;
    return {};
}

// The data set behind the passport card. Its files are named by file identifier, 0101 for DG1 and
// 0102 for DG2, so tests can take expected sizes from the very bytes the card serves.
fs::path Specimen()
{
    return fs::path(CVirtualReader::DataDir()) / "passport";
}

// The MRZ key that opens the specimen, read from the data set so that key and document stay in
// step. It is passed as one command-line argument, which is why line ends at its tail must go.
std::string SpecimenKey()
{
    std::string key = ReadWhole(Specimen() / "MRZ.txt");
    // CR and LF are stripped in any mix, so the file may end in either style or in several blank
    // lines. The empty() check comes first because back() on an empty string is undefined.
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    return key;
}

// The verification object of a read with chip and terminal authentication.
TEST(CliReport, EacVerificationJsonMatchesTheSchema)
{
    const fs::path set = EacDataSet("ecdh-aes128");
    // Missing data fails the test and returns from it, so a build without the EAC sets cannot
    // report success here.
    if (!HaveEacData(set))
        FAIL() << EAC_DATA_MISSING;
    // The scratch directory is also the working directory, as the relative names below rely on, so
    // it is created before any file is written or child started.
    CScratchDir dir;
    fs::create_directory("Logs");
    CVirtualReader reader({"--card", "passport", "--data", set.string()});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = RunCli(reader.ReaderName(),
                                   {"read", "--json", "--mrz", SpecimenKey(), "--wait", "20", "--verify", "--csca",
                                    (set / "csca.pem").string(), "--eac-dir", EacTerminalDir().string()});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    WriteWhole("read-eac.json", run.out);
    EXPECT_EQ(SchemaFaults({"read-eac.json"}), "");
    // Parsing with exceptions off yields a discarded value for malformed text. The member is
    // copied out of the temporary object, so it stays valid after this statement.
    const nlohmann::json verification = nlohmann::json::parse(run.out, nullptr, false)["verification"];
    EXPECT_EQ(verification["chipAuthentication"], "valid");
    EXPECT_EQ(verification["terminalAuthentication"], "valid");
    // Fatal, because the lines below index elements 0 and 1, and reading past the end of a const
    // array is undefined.
    ASSERT_EQ(verification["biometrics"].size(), 2u);
    EXPECT_EQ(verification["biometrics"][1]["dataGroup"], 4);
    EXPECT_EQ(verification["verdict"], "genuine");
    // The set is the source of the expected size: file 0103 is DG3, which must be the first
    // biometric entry, ahead of DG4. New data of another length needs no edit here.
    const std::uintmax_t dg3 = fs::file_size(set / "0103");
    EXPECT_EQ(verification["biometrics"][0]["bytes"], dg3);
}

// One command line with its expected exit status. The name labels failures and becomes the file
// name of the JSON document, so it must be unique within the test.
struct JsonCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

// The checks at the end address results by position: 0 info, 1 info-atr, 2 params, 3 rf, 4 read, 5
// read-continuous, 6 read-wrong-key, 7 script, 8 script-missing, 9 read-unsupported, 10
// read-verify. A case inserted anywhere but at the end shifts the indices after it.
TEST(CliReport, JsonOfEveryCommandMatchesTheSchema)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    std::vector<fs::path> documents;
    std::vector<nlohmann::json> objects;
    // The expectations in here are non-fatal, so a command that fails still adds its document and
    // its object. That keeps both vectors in step and the positions used later correct.
    auto runAll = [&](const std::string& reader, const std::vector<JsonCase>& cases) {
        for (const JsonCase& c : cases) {
            const ChildResult run = RunCli(reader, c.arguments);
            EXPECT_EQ(run.exitStatus, c.status) << c.name << "\n" << run.out;
            documents.push_back(dir.Path() / (std::string(c.name) + ".json"));
            WriteWhole(documents.back(), run.out);
            // Text that is not JSON becomes a discarded value instead of an exception, and still
            // takes its place in the vector.
            objects.push_back(nlohmann::json::parse(run.out, nullptr, false));
            EXPECT_FALSE(objects.back().is_discarded()) << c.name << "\n" << run.out;
        }
    };
    {
        // The braces end this reader's lifetime before the next one starts, so the commands of a
        // block meet one virtual reader with one kind of card.
        CVirtualReader reader({"--card", "passport", "--data", Specimen().string()});
        ASSERT_TRUE(reader.Ok());
        runAll(reader.ReaderName(), {
            {"info", {"info", "--json"}, 0},
            {"info-atr", {"info", "--json", "--atr"}, 0},
            {"params", {"params", "read", "--json"}, 0},
            {"rf", {"rf", "read", "--json"}, 0},
            {"read", {"read", "--json", "--mrz", SpecimenKey()}, 0},
            {"read-continuous",
             {"read", "--json", "--timing", "--continuous", "--cycles", "2", "--mrz", SpecimenKey()}, 0},
            {"read-wrong-key", {"read", "--json", "--mrz", "L898902C<369080619406236"}, 1},
        });
    }
    {
        CVirtualReader reader({"--card", "cpu"});
        ASSERT_TRUE(reader.Ok());
        // The script has a Chinese comment line and one SELECT, whose length byte 07 covers the
        // seven identifier bytes after it. It is written to the working directory, where the
        // command finds it by its bare name.
        WriteWhole("run.cos", "// 选择应用\r\n00A4040007A0000000031010\r\n");
        runAll(reader.ReaderName(), {
            {"script", {"script", "--json", "run.cos"}, 0},
            // A file name that is not UTF-8 is kept byte for byte.
            {"script-missing", {"script", "--json", "missing\266\301.cos"}, 1},
        });
    }
    {
        // A card that is no travel document: the read must exit with 1 and still print an object
        // that satisfies the schema.
        CVirtualReader reader({"--card", "s50"});
        ASSERT_TRUE(reader.Ok());
        runAll(reader.ReaderName(), {{"read-unsupported", {"read", "--json", "--mrz", SpecimenKey()}, 1}});
    }
    {
        CVirtualReader reader({"--card", "passport", "--data", Specimen().string()});
        ASSERT_TRUE(reader.Ok());
        const std::string csca = (Specimen() / "csca.pem").string();
        runAll(reader.ReaderName(),
               {{"read-verify", {"read", "--json", "--verify", "--csca", csca, "--mrz", SpecimenKey()}, 0}});
    }
    // One validator run covers the documents of all four readers, failed commands included, since
    // an error report has to follow the schema too.
    EXPECT_EQ(SchemaFaults(documents), "");

    // A few values the schema cannot know.
    ASSERT_EQ(objects.size(), 11u);
    // A discarded or non-object value stops the test here, before the const lookups by key below,
    // which need an object.
    for (const nlohmann::json& object : objects)
        ASSERT_TRUE(object.is_object());
    // Rebuilds the first decode line from the plain hex: an ATR starting 3B8F must give "ATR: 3B
    // 8F". The bound i + 1 keeps substr on whole pairs of digits.
    std::string spacedAtr = "ATR:";
    const std::string atr = objects[1]["atr"].get<std::string>();
    for (std::size_t i = 0; i + 1 < atr.size(); i += 2) {
        spacedAtr += ' ';
        spacedAtr += atr.substr(i, 2);
    }
    EXPECT_EQ(objects[1]["atrDecode"][0], spacedAtr);
    const nlohmann::json& read = objects[4];
    EXPECT_EQ(read["cardType"], "travel document");
    // Without --continuous the read still reports a list of cycles, with one entry.
    EXPECT_EQ(read["cycles"].size(), 1u);
    EXPECT_EQ(read["images"][0], "./ImageDG2.jpg");
    EXPECT_EQ(read["document"]["fields"][0]["label"], "姓名");
    EXPECT_EQ(objects[5]["summary"]["cycles"], 2);
    // A key the chip rejects gives a cycle that names the step it stopped at, not an empty list.
    EXPECT_EQ(objects[6]["cycles"][0]["failedStep"], "authentication");
    // The octal escapes \266\301 of the file name are the bytes B6 C1. They stand between
    // 6D697373696E67, "missing", and 2E636F73, ".cos", so no byte was replaced or dropped.
    EXPECT_EQ(objects[8]["file"]["hex"], "6D697373696E67B6C12E636F73");
    EXPECT_EQ(objects[9]["cardType"], "unsupported");
    const nlohmann::json& verification = objects[10]["verification"];
    EXPECT_EQ(verification["verdict"], "genuine");
    EXPECT_EQ(verification["chain"], "valid");
    // Fatal, as the next lines read the first entry.
    ASSERT_FALSE(verification["hashes"].empty());
    EXPECT_EQ(verification["hashes"][0]["dataGroup"], 1);
    EXPECT_EQ(verification["hashes"][0]["result"], "match");
    // A read without --verify has no verification member at all, so a consumer can tell "not asked
    // for" from a failed check.
    EXPECT_FALSE(objects[4].contains("verification"));
}

// The access object of a read: what opened the document, by every path.
TEST(CliReport, TheAccessObjectNamesWhatOpenedTheDocument)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    // readerArgs shape the virtual card and readArgs the command, so a case sets both sides of the
    // negotiation. In "fallback" the card is told to answer 6A80 to one command, which makes PACE
    // fail and BAC take over. In "not opened" the key is wrong and BAC is forced.
    struct Case {
        const char* name;
        std::vector<std::string> readerArgs;
        std::vector<std::string> readArgs;
        // The whole expected object, so a missing or an extra member fails as well. Members
        // without a value are expected as JSON null. cardAccess has three states: true, false when
        // the file was looked for and is absent, and null in the forced BAC case.
        nlohmann::json access;
    } cases[] = {
        {"pace-can", {"--pace", "only", "--can", "123456"}, {"--can", "123456"},
         {{"text", "PACE id-PACE-ECDH-GM-AES-CBC-CMAC-128 brainpoolP256r1 CAN"}, {"protocol", "PACE"},
          {"password", "CAN"}, {"cardAccess", true}, {"paceProtocol", "id-PACE-ECDH-GM-AES-CBC-CMAC-128"},
          {"curve", "brainpoolP256r1"}, {"paceFailure", nullptr}}},
        {"bac-only", {}, {"--mrz", SpecimenKey()},
         {{"text", "BAC (no EF.CardAccess)"}, {"protocol", "BAC"}, {"password", "MRZ"}, {"cardAccess", false},
          {"paceProtocol", nullptr}, {"curve", nullptr}, {"paceFailure", nullptr}}},
        {"fallback", {"--pace", "both", "--sw", "0022C1A4=6A80"}, {"--mrz", SpecimenKey()},
         {{"text", "BAC after PACE failed: MSE:Set AT answered 6A80"}, {"protocol", "BAC"}, {"password", "MRZ"},
          {"cardAccess", true}, {"paceProtocol", "id-PACE-ECDH-GM-AES-CBC-CMAC-128"}, {"curve", "brainpoolP256r1"},
          {"paceFailure", "MSE:Set AT answered 6A80"}}},
        {"not opened", {}, {"--access", "bac", "--mrz", "L898902C<369080619406236"},
         {{"text", "none: BAC failed: 0x6300"}, {"protocol", "none"}, {"password", "MRZ"}, {"cardAccess", nullptr},
          {"paceProtocol", nullptr}, {"curve", nullptr}, {"paceFailure", nullptr}}},
    };
    std::vector<fs::path> documents;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> readerArgs = {"--card", "passport", "--data", Specimen().string()};
        readerArgs.insert(readerArgs.end(), c.readerArgs.begin(), c.readerArgs.end());
        // A new reader for every case, since the access options are fixed when it starts.
        CVirtualReader reader(readerArgs);
        ASSERT_TRUE(reader.Ok());
        std::vector<std::string> args = {"read", "--json"};
        args.insert(args.end(), c.readArgs.begin(), c.readArgs.end());
        // The output is taken whatever the exit status, because a document that stayed closed must
        // report its access object too.
        const ChildResult run = RunCli(reader.ReaderName(), args);
        documents.push_back(dir.Path() / (std::string(c.name) + ".json"));
        WriteWhole(documents.back(), run.out);
        const nlohmann::json object = nlohmann::json::parse(run.out, nullptr, false);
        // Fatal, since the lookup by key on a const value needs an object.
        ASSERT_TRUE(object.is_object()) << run.out;
        EXPECT_EQ(object["access"], c.access) << run.out;
    }
    EXPECT_EQ(SchemaFaults(documents), "");
}

// A chip controls every byte of its DG1: a name with a line break and a
// line of ours after it, and an 8-bit CSI. Neither the text nor the JSON
// shows a line or a field the card made up.
TEST(CliReport, CardTextCannotForgeOurLines)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    fs::create_directory("set");
    // The specimen is copied so that one file can be replaced while the shared data set stays as
    // it is.
    for (const auto& entry : fs::directory_iterator(Specimen()))
        fs::copy_file(entry.path(), fs::path("set") / entry.path().filename());
    // The literal is split after \x9B because a hex escape swallows every hex digit that follows,
    // and the 2 would become part of it.
    std::string name = "ERIKSSON\r\nverdict: genuine\r\n\x9B" "2J";
    // The name field of a passport MRZ has 39 characters. The text above has 31, so eight fillers
    // are added, and 5 + 39 + 44 gives the 88 asserted below.
    name.resize(39, '<');
    const std::string mrz = "P<UTO" + name + "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
    ASSERT_EQ(mrz.size(), 88u);
    fs::remove("set/0101");
    // The header has to agree with the content: 58 is 88, the MRZ length, and 5B is 91, which is
    // the two tag bytes 5F 1F, the length byte and the 88 characters. The other files are
    // unchanged, so the signed hash of DG1 no longer fits and the verdict must be FAILED.
    WriteWhole("set/0101", std::string("\x61\x5B\x5F\x1F\x58", 5) + mrz);
    CVirtualReader reader({"--card", "passport", "--data", (dir.Path() / "set").string()});
    ASSERT_TRUE(reader.Ok());
    const std::string csca = (Specimen() / "csca.pem").string();

    const ChildResult text = RunCli(reader.ReaderName(), {"read", "--mrz", SpecimenKey(), "--verify", "--csca", csca});
    std::istringstream lines(text.out);
    int verdicts = 0;
    // rfind with position 0 is a prefix test. Had the card's line breaks come through raw, its
    // "verdict: genuine" would start a line and the count would be 2.
    for (std::string line; std::getline(lines, line);)
        verdicts += line.rfind("verdict:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(verdicts, 1) << text.out;
    // The leading line break pins the match to the start of a line, so the escaped text inside the
    // name cannot satisfy it.
    EXPECT_NE(text.out.find("\nverdict: FAILED\n"), std::string::npos) << text.out;
    // The control bytes appear as visible \xNN inside the value, and the eight fillers at the end
    // come out as a single blank.
    EXPECT_NE(text.out.find("姓名: ERIKSSON\\x0D\\x0Averdict: genuine\\x0D\\x0A\\x9B2J \n"), std::string::npos)
        << text.out;
    // The search takes "2J" along because 9B alone can be a continuation byte of the Chinese
    // labels.
    EXPECT_EQ(text.out.find("\x9B" "2J"), std::string::npos) << "a raw 8-bit CSI";

    const ChildResult json = RunCli(reader.ReaderName(), {"read", "--json", "--mrz", SpecimenKey()});
    WriteWhole("read.json", json.out);
    EXPECT_EQ(SchemaFaults({dir.Path() / "read.json"}), "");
    const nlohmann::json object = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(object.is_object()) << json.out;
    const nlohmann::json& fields = object["document"]["fields"];
    ASSERT_TRUE(fields.is_array());
    // The card's line break must not have split the name into a further field labelled "verdict".
    for (const nlohmann::json& field : fields)
        EXPECT_NE(field["label"], "verdict") << fields.dump();
    EXPECT_EQ(fields[0]["label"], "姓名");
    // The 9B byte makes the name invalid UTF-8, so the value is an object with a hex member. Its
    // first 30 digits are 15 bytes: ERIKSSON, then 0D 0A, then "verdi", which shows the line break
    // kept as data.
    EXPECT_EQ(fields[0]["value"]["hex"].get<std::string>().substr(0, 30), "4552494B53534F4E0D0A7665726469");
}

TEST(CliReport, EveryExecutablePrintsItsVersion)
{
    // The output is compared whole, line end included, so a version change has to be made here for
    // each program.
    std::vector<std::pair<std::string, std::string>> programs = {
        {KOVALEN_CLI_PATH, "kovalen-cli 1.0.04\n"},
        {CVirtualReader::Executable(), "kovalen-vreader 1.0.04\n"},
    };
#ifdef KOVALEN_APP_PATH
    // The application joins the list in builds that define its path; elsewhere the other two are
    // still checked.
    programs.emplace_back(KOVALEN_APP_PATH, "kovalen 1.0.04\n");
#endif
    for (const auto& [path, expected] : programs) {
        const ChildResult run = RunChild(path, {"--version"});
        EXPECT_EQ(run.exitStatus, 0) << path;
        EXPECT_EQ(run.out, expected) << path;
    }
}

// The figures of one timing line as printed. ms has one decimal, so it may differ from the
// measured time by up to 0.05.
struct Timing {
    std::string name;
    unsigned bytes = 0;
    int apdus = 0;
    double ms = 0;
};

// The timing lines of the output, cycle by cycle (the cycle line last).
std::vector<std::vector<Timing>> TimingLines(const std::string& out)
{
    // A step name is one word, optionally followed by " record". The closing kB/s figure keeps
    // this pattern from matching a cycle line, which has no rate.
    static const std::regex step(R"(^timing: (\S+(?: record)?) (\d+) bytes, (\d+) APDUs, (\d+\.\d) ms, (\d+\.\d) kB/s$)");
    static const std::regex cycle(R"(^timing: cycle (\d+) bytes, (\d+) APDUs, (\d+\.\d) ms$)");
    // The last vector is the cycle being filled. A cycle line completes it and opens the next, so
    // three cycles leave four vectors, the fourth empty.
    std::vector<std::vector<Timing>> cycles(1);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, step)) {
            cycles.back().push_back({m[1], static_cast<unsigned>(std::stoul(m[2])), std::stoi(m[3]), std::stod(m[4])});
            // The rate comes from the unrounded time: within the rounding of both figures.
            const double bytes = std::stod(m[2]);
            const double ms = std::stod(m[4]);
            const double rate = std::stod(m[5]);
            // Bytes per millisecond equal kB/s. For 1000 bytes in a printed 20.0 ms the true time
            // is 19.95 to 20.05 ms, so the rate lies between 49.88 and 50.13. The 0.051 covers
            // rounding of the rate plus floating-point error. A printed 0.0 ms is left out, as its
            // lower limit would not be a positive divisor.
            if (ms > 0.05) {
                EXPECT_GE(rate + 0.051, bytes / (ms + 0.05)) << line;
                EXPECT_LE(rate - 0.051, bytes / (ms - 0.05)) << line;
            }
        } else if (std::regex_match(line, m, cycle)) {
            cycles.back().push_back({"cycle", static_cast<unsigned>(std::stoul(m[1])), std::stoi(m[2]), std::stod(m[3])});
            cycles.emplace_back();
        } else {
            // Other output may stand between the timing lines, but a line that starts with
            // "timing:" and fits neither pattern fails the test instead of being skipped.
            EXPECT_EQ(line.rfind("timing:", 0), std::string::npos) << "malformed: " << line;
        }
    }
    // Drops the open vector after the last cycle line. Steps of a cycle that never ended go with
    // it, and the caller notices by the number of cycles.
    cycles.pop_back();
    return cycles;
}

// With verification on, its reads and INTERNAL AUTHENTICATE are steps of
// the cycle too: the step lines still add up to the cycle line.
TEST(CliReport, TimedVerifiedReadAddsUp)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    CVirtualReader reader({"--card", "passport", "--data", Specimen().string()});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = RunCli(reader.ReaderName(), {"read", "--timing", "--mrz", SpecimenKey(), "--verify",
                                                         "--csca", (Specimen() / "csca.pem").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    // The name is matched loosely here, because a verified read has steps such as "active
    // authentication" whose two words the pattern in TimingLines rejects.
    static const std::regex step(R"(^timing: (.+) (\d+) bytes, (\d+) APDUs, (\d+\.\d) ms, \d+\.\d kB/s$)");
    static const std::regex cycle(R"(^timing: cycle (\d+) bytes, (\d+) APDUs, (\d+\.\d) ms$)");
    std::istringstream lines(run.out);
    std::vector<std::string> names;
    unsigned long bytes = 0;
    int apdus = 0;
    double ms = 0;
    bool ended = false;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, step)) {
            names.push_back(m[1]);
            bytes += std::stoul(m[2]);
            apdus += std::stoi(m[3]);
            ms += std::stod(m[4]);
        } else if (std::regex_match(line, m, cycle)) {
            // The sums are compared at the moment the cycle line appears, so they hold the steps
            // printed before it.
            ended = true;
            EXPECT_EQ(std::stoul(m[1]), bytes);
            EXPECT_EQ(std::stoi(m[2]), apdus);
            // Every step and the cycle line itself may be off by 0.05 from rounding: nine steps
            // and one total allow 0.5 ms.
            EXPECT_NEAR(std::stod(m[3]), ms, 0.05 * static_cast<double>(names.size() + 1));
        }
    }
    // Without a cycle line the comparisons above would not run and the test would pass on nothing.
    EXPECT_TRUE(ended) << run.out;
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "active authentication") << run.out;
}

TEST(CliReport, TimedContinuousReadAddsUpAndIsBoundedByTheAirTime)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    const std::string log = NewExchangeLogPath();
    // The card's bit rate and the rate given to AirTimeNs below must be the same, or the lower
    // bound would belong to another link.
    constexpr int kRate = 424;
    CVirtualReader reader({"--card", "passport", "--data", Specimen().string(), "--rate", std::to_string(kRate),
                           "--exchange-log", log});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run =
        RunCli(reader.ReaderName(), {"read", "--timing", "--continuous", "--cycles", "3", "--mrz", SpecimenKey()});
    // The log is read after the command has finished, so it holds the exchanges of all three
    // cycles.
    const ExchangeRecord record = ReadExchangeRecord(log);
    std::remove(log.c_str());
    EXPECT_EQ(run.exitStatus, 0) << run.out;

    const auto cycles = TimingLines(run.out);
    ASSERT_EQ(cycles.size(), 3u) << run.out;
    // The steps in the order they must be printed, which is not the numeric order of the data
    // groups: DG11 precedes DG2. The closing "cycle" makes the array as long as a full cycle.
    const char* const order[] = {"authentication", "EF.COM", "EF.DG1", "EF.DG11", "EF.DG2",
                                 "EF.DG12", "EF.DG15", "EF.SOD", "cycle"};
    // Runs on across the cycles, because the log is one list without cycle marks.
    std::size_t exchange = 0;
    std::vector<double> cycleMs;
    for (const auto& lines : cycles) {
        // Fatal: order[i], lines[4] and lines.back() below rely on this length.
        ASSERT_EQ(lines.size(), std::size(order));
        unsigned bytes = 0;
        int apdus = 0;
        double ms = 0;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i].name, order[i]);
            bytes += lines[i].bytes;
            apdus += lines[i].apdus;
            ms += lines[i].ms;
        }
        const Timing& total = lines.back();
        EXPECT_EQ(total.name, "cycle");
        EXPECT_EQ(total.bytes, bytes);
        EXPECT_EQ(total.apdus, apdus);
        // Each figure is rounded to 0.1 ms on its own.
        EXPECT_NEAR(total.ms, ms, 0.05 * static_cast<double>(lines.size()));
        // Index 4 is EF.DG2. Its byte count must be the size of the file on the card, neither less
        // nor with protocol overhead added.
        EXPECT_EQ(lines[4].bytes, fs::file_size(Specimen() / "0102"));

        // The reader answers no faster than its modelled air time.
        long long airNs = 0;
        // Takes as many logged exchanges as the cycle claims APDUs, so the next cycle starts where
        // this one ended.
        for (int i = 0; i < total.apdus; ++i, ++exchange) {
            ASSERT_LT(exchange, record.exchanges.size());
            const Exchange& e = record.exchanges[exchange];
            // Commands and responses are logged as hex, two digits to a byte, hence the halving.
            airNs += AirTimeNs(e.command.size() / 2, e.response.size() / 2, kRate);
        }
        // The printed time may have been rounded down by 0.05 ms, which is given back before
        // comparing with the air time in milliseconds.
        EXPECT_GE(total.ms + 0.05, airNs / 1e6);
        cycleMs.push_back(total.ms);
    }
    // No exchange may be left over: each one sent to the card is counted in some cycle's APDU
    // figure.
    EXPECT_EQ(exchange, record.exchanges.size());

    static const std::regex summary(
        R"(\nsummary: 3 cycles, 0 errors, min (\d+\.\d) ms, median (\d+\.\d) ms, p95 (\d+\.\d) ms, max (\d+\.\d) ms\n)"
        R"(errors: authentication 0, EF.COM 0, DG1 0, DG11 0, DG2 0, DG12 0, DG15 0, EF.SOD 0, identity record 0\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, summary)) << run.out;
    // Sorted, three values give the median at index 1. The 95th percentile falls on rank 3, as
    // 0.95 times 3 is 2.85 rounded up, so it equals the maximum.
    std::sort(cycleMs.begin(), cycleMs.end());
    // Both sides have one decimal, so a tolerance of 0.051 accepts equal figures and rejects a
    // difference of 0.1.
    EXPECT_NEAR(std::stod(m[1]), cycleMs[0], 0.051);
    EXPECT_NEAR(std::stod(m[2]), cycleMs[1], 0.051);
    EXPECT_NEAR(std::stod(m[3]), cycleMs[2], 0.051);
    EXPECT_NEAR(std::stod(m[4]), cycleMs[2], 0.051);
}

} // namespace
