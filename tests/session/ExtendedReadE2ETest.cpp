// Reading in extended-length chunks end to end: kovalen-cli with
// --read-size against pcscd and the virtual reader, on a chip that takes
// extended lengths, on today's chip, and on a chip that refuses them in the
// middle of a read, after BAC and after PACE with AES.
#include "tests/session/CliReadE2E.h"

#include <regex>

namespace fs = std::filesystem;

namespace {

const std::string ATR_INFO_SELECT = "00A4020C022F01";

// What must not differ between two reads of one document: the output and
// the working log without times, the ATR and the timing lines.
std::string Steady(const std::string& text)
{
    static const std::regex timing("timing: [^\r\n]*\r?\n");
    return std::regex_replace(Normalised(text), timing, "");
}

// APDUs of a step as its timing line gives them; -1 without the line.
int Apdus(const std::string& out, const std::string& step)
{
    const std::regex line("timing: " + step + " [0-9]+ bytes, ([0-9]+) APDUs");
    std::smatch m;
    return std::regex_search(out, m, line) ? std::stoi(m[1]) : -1;
}

struct Read {
    ChildResult run;
    std::vector<std::string> commands;
    std::string workingLog;
    std::string face;   // the image file the read wrote
};

Read ReadWith(const fs::path& set, std::vector<std::string> readerArgs, std::vector<std::string> cliArgs)
{
    fs::remove("exchange.log");
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind("ImageDG2", 0) == 0)
            fs::remove(entry.path());
    for (const auto& entry : fs::directory_iterator("Logs"))
        fs::remove(entry.path());
    readerArgs.insert(readerArgs.begin(), {"--card", "passport", "--data", set.string(), "--exchange-log", "exchange.log"});
    CVirtualReader reader(readerArgs);
    EXPECT_TRUE(reader.Ok());
    std::vector<std::string> args = {"--reader", reader.ReaderName(), "read", "--wait", "20", "--timing"};
    args.insert(args.end(), cliArgs.begin(), cliArgs.end());
    Read read;
    read.run = RunChild(KOVALEN_CLI_PATH, args);
    read.commands = Commands("exchange.log");
    for (const auto& entry : fs::directory_iterator("Logs"))
        read.workingLog += ReadWhole(entry.path());
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind("ImageDG2", 0) == 0)
            read.face = ReadWhole(entry.path());
    return read;
}

class ExtendedReadE2E : public SampleSetE2E {};

} // namespace

// Every case reads the document twice, at today's size and at the size
// asked for, and both reads must give the same files byte for byte (the
// log pane's hex, the working log's hex of every file, the face).
TEST_F(ExtendedReadE2E, EveryFileArrivesWholeAtEachReadSize)
{
    enum class Expect { Extended, TodaysExchanges, FallsBack };
    const std::string key = Key(SPECIMEN);
    const std::vector<std::string> paceChip = {"--pace", "only", "--can", CAN};
    struct Case {
        const char* name;
        fs::path set;
        std::vector<std::string> chip;
        std::vector<std::string> access;
        const char* readSize;
        Expect expect;
        // FallsBack: the timing line that says so, as a regular expression.
        // The refused chunk of EF.SOD is named by its length, which follows
        // the length of the signer's certificate, made afresh by each build
        // of the sample data.
        const char* fallbackLine;
    } cases[] = {
        {"BAC, extended chip, auto", SPECIMEN, {"--extended-length"}, {"--mrz", key}, "auto", Expect::Extended, ""},
        {"PACE AES-128, extended chip, auto", SPECIMEN, {"--extended-length", "--pace", "only", "--can", CAN},
         {"--can", CAN}, "auto", Expect::Extended, ""},
        {"BAC, today's chip, auto", SPECIMEN, {}, {"--mrz", key}, "auto", Expect::TodaysExchanges, ""},
        {"PACE AES-128, today's chip, auto", SPECIMEN, paceChip, {"--can", CAN}, "auto", Expect::TodaysExchanges, ""},
        {"BAC, the chip refuses after one extended read (EF.SOD)", SPECIMEN,
         {"--extended-length", "--extended-refuse-after", "1"}, {"--mrz", key}, "auto", Expect::FallsBack,
         "timing: read size 223 from here on: the chip refused [0-9]+ \\(6700\\)\n"},
        {"BAC, refused with a bare status word", SPECIMEN,
         {"--extended-length", "--extended-refuse-after", "1", "--sm-errors", "plain"}, {"--mrz", key}, "auto",
         Expect::FallsBack, "timing: read size 223 from here on: the chip refused [0-9]+ \\(6700\\)\n"},
        {"PACE AES-128, large DG2 in 20000-byte chunks past 7FFF, refused inside DG2", LARGE,
         {"--extended-length", "--pace", "only", "--can", CAN, "--extended-refuse-after", "2"}, {"--can", CAN},
         "20000", Expect::FallsBack, "timing: read size 223 from here on: the chip refused 1586 \\(6700\\)\n"},
        {"BAC, large DG2 in 20000-byte chunks past 7FFF", LARGE, {"--extended-length"}, {"--mrz", Key(LARGE)},
         "20000", Expect::Extended, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read today = ReadWith(c.set, c.chip, c.access);
        std::vector<std::string> sized = c.access;
        sized.insert(sized.end(), {"--read-size", c.readSize});
        const Read read = ReadWith(c.set, c.chip, sized);
        ASSERT_EQ(today.run.exitStatus, 0) << today.run.out;
        ASSERT_EQ(read.run.exitStatus, 0) << read.run.out;
        EXPECT_EQ(Steady(read.run.out), Steady(today.run.out));
        EXPECT_EQ(Steady(read.workingLog), Steady(today.workingLog));
        EXPECT_FALSE(read.face.empty());
        EXPECT_FALSE(read.workingLog.empty());
        EXPECT_TRUE(read.face == today.face);
        // The default read of any chip sends no probe.
        EXPECT_FALSE(Has(today.commands, ATR_INFO_SELECT));

        const int dg2 = Apdus(read.run.out, "EF.DG2");
        switch (c.expect) {
        case Expect::Extended:
            EXPECT_LE(dg2, 10) << read.run.out;
            EXPECT_LT(read.commands.size() * 2, today.commands.size()) << read.run.out;
            EXPECT_EQ(read.run.out.find("from here on"), std::string::npos);
            break;
        case Expect::TodaysExchanges: {
            // The probe, answered 6A82, then today's exchanges.
            ASSERT_FALSE(read.commands.empty());
            EXPECT_EQ(read.commands[0], ATR_INFO_SELECT);
            EXPECT_NE(ReadWhole("exchange.log").find("> " + ATR_INFO_SELECT + "\n< 6A82\n"), std::string::npos);
            const std::vector<std::string> rest(read.commands.begin() + 1, read.commands.end());
            EXPECT_EQ(Shapes(rest), Shapes(today.commands));
            EXPECT_NE(read.run.out.find("timing: read size 223 (no EF.ATR/INFO)\n"), std::string::npos);
            break;
        }
        case Expect::FallsBack:
            EXPECT_TRUE(std::regex_search(read.run.out, std::regex(c.fallbackLine))) << read.run.out;
            EXPECT_LT(read.commands.size(), today.commands.size());
            break;
        }
        if (c.set == LARGE) {
            EXPECT_TRUE(Has(read.commands, "0CB10000"));   // the odd INS past 7FFF
        }
    }
}

// Without the timing lines nothing tells of the read size, and a read size
// that is not understood is a usage error.
TEST_F(ExtendedReadE2E, TheReadSizeIsTheOperatorsChoice)
{
    const std::string key = Key(SPECIMEN);
    struct Case {
        const char* name;
        const char* config;            // config.ini, or null
        std::vector<std::string> cli;
        bool probed;                   // EF.ATR/INFO asked for
    } cases[] = {
        {"ReadSize=auto in config.ini", "[Passport]\r\nReadSize=auto\r\n", {}, true},
        {"ReadSize=0 in config.ini", "[Passport]\r\nReadSize=0\r\n", {}, false},
        {"ReadSize not understood", "[Passport]\r\nReadSize=huge\r\n", {}, false},
        {"--read-size 0 over ReadSize=auto", "[Passport]\r\nReadSize=auto\r\n", {"--read-size", "0"}, false},
        {"--read-size auto", nullptr, {"--read-size", "AUTO"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("config.ini");
        if (c.config != nullptr)
            WriteWhole("config.ini", c.config);
        fs::remove("exchange.log");
        CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string(), "--extended-length",
                               "--exchange-log", "exchange.log"});
        ASSERT_TRUE(reader.Ok());
        std::vector<std::string> args = {"--reader", reader.ReaderName(), "read", "--mrz", key, "--wait", "20"};
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        const ChildResult run = RunChild(KOVALEN_CLI_PATH, args);
        EXPECT_EQ(run.exitStatus, 0) << run.out;
        EXPECT_EQ(run.out.find("timing:"), std::string::npos);
        EXPECT_EQ(Has(Commands("exchange.log"), ATR_INFO_SELECT), c.probed);
    }
    fs::remove("config.ini");
    for (const char* bad : {"65536", "-1", "big", ""}) {
        SCOPED_TRACE(bad);
        const ChildResult run = RunChild(KOVALEN_CLI_PATH, {"read", "--mrz", key, "--read-size", bad});
        EXPECT_EQ(run.exitStatus, 2);
    }
}
