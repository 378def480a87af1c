// kovalen-cli's reader commands as a process against pcscd and the virtual
// reader: standard output byte for byte, and the exit status.
#include "tests/reader/ExchangeRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"

#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Runs kovalen-cli in a fresh working directory holding config (if any).
ChildResult RunCli(const std::vector<std::string>& arguments, const char* config = nullptr)
{
    // The directory must outlive RunChild, since the child works in it. A new one for each run
    // keeps a config.ini of one test from reaching the next.
    const CTempDir dir;
    if (config)
        WriteWhole(dir.Path() / "config.ini", config);
    ChildSetup setup;
    setup.workingDirectory = dir.Path();
    return RunChild(KOVALEN_CLI_PATH, arguments, setup);
}

// The given words, then those of a command line without quotes.
std::vector<std::string> Arguments(std::vector<std::string> words, const std::string& line)
{
    // Splits at blanks only, so a word with a blank in it, such as the reader name "Virtual PCD 00
    // 01", has to come in through words.
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A virtual reader that writes its exchanges to a log of its own. The order of the members
// matters: log is declared first, because the reader's arguments are built from it.
struct LoggedReader {
    std::string log = NewExchangeLogPath();
    CVirtualReader reader;
    explicit LoggedReader(std::vector<std::string> args) : reader(With(std::move(args), log)) {}
    ~LoggedReader() { std::remove(log.c_str()); }
    std::vector<std::string> Reader() const { return {"--reader", reader.ReaderName()}; }
    static std::vector<std::string> With(std::vector<std::string> args, const std::string& log)
    {
        args.insert(args.end(), {"--exchange-log", log});
        return args;
    }
};

// The expected text is put together from what the reader logged, so the test holds for whatever
// ATR and replies the virtual card gives. The log is read only after the child has ended.
TEST(CliReader, InfoPrintsTheReportAndTheDescription)
{
    LoggedReader test({"--card", "cpu", "--reader-desc", "读写器 V2"});
    ASSERT_TRUE(test.reader.Ok());
    const ChildResult run = RunCli(Arguments(test.Reader(), "info"));
    const ExchangeRecord record = ReadExchangeRecord(test.log);
    // An empty log would leave the expected text without its values, so the test stops here
    // instead of comparing against it.
    ASSERT_FALSE(record.atr.empty());
    EXPECT_EQ(run.out, "SCardGetAttrib:" + record.atr + "\nInfor: " + record.ResponseTo("FFCA010000") +
                           "\nISO14443-4A CPU\nATS: " + record.ResponseTo("FFCA020000") +
                           "\ndescription: 读写器 V2\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(CliReader, ParamsReadPrintsTheReplyAndTheEdits)
{
    LoggedReader test({"--card", "s50", "--sysparams", "0001000A000350A8"});
    ASSERT_TRUE(test.reader.Ok());
    const ChildResult run = RunCli(Arguments(test.Reader(), "params read"));
    // The edits are picked out of the reply 00 01 00 0A 00 03 50 A8 by position: SAM is byte 1,
    // POLL byte 3, TYPES byte 5 and SPEED byte 6, counted from 0.
    EXPECT_EQ(run.out, "SUCCESS 0001000A000350A89000\nSAM: 01\nPOLL: 0A\nTYPES: 03\nSPEED: 50\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(CliReader, RfReadPrintsTheChipLineAndTheEdits)
{
    LoggedReader test({"--card", "s50", "--rfparams", "880000CF0F3F550A0000008F0F3F5538"});
    ASSERT_TRUE(test.reader.Ok());
    // The first reply byte, 88, is looked up in the [RFChip] section to name the chip. Counted
    // from 0, bytes 3 to 7 are the Type A values (CF 0F 3F 55 0A) and bytes 11 to 15 those of Type
    // B (8F 0F 3F 55 38).
    const ChildResult run = RunCli(Arguments(test.Reader(), "rf read"), "[RFChip]\r\n88=v1 FM17550\r\n");
    EXPECT_EQ(run.out, "SUCCESS 880000CF0F3F550A0000008F0F3F55389000\nchip: RegVer 88 FM17550\n"
                       "Type A TxAmp: CF\nType A TxCon: 0F\nType A TxI: 3F\nType A RxThreshold: 55\n"
                       "Type A RxAna: 0A\nType B TxAmp: 8F\nType B TxCon: 0F\nType B TxI: 3F\n"
                       "Type B RxThreshold: 55\nType B RxAna: 38\n");
    EXPECT_EQ(run.exitStatus, 0);
}

struct StatusCase {
    const char* arguments;   // after --reader
    bool noCardSlot;         // the second slot, which has no card
    const char* out;
    int status;
};

// Status 0 is success, 1 a field that was refused, 2 no connection or wrong usage. A field is two
// hex digits in either case: "5" is too short and "0A0B" too long, and the message names the
// field.
const StatusCase kStatusCases[] = {
    {"params write 01 0a 03 50", false, "SUCCESS 9000\n", 0},
    {"params write 01 0A 03 5", false, "速度限制 Error!\n\n", 1},
    {"rf write 01 02 03 04 05 06 07 08 09 0A", false, "SUCCESS 9000\n", 0},
    {"rf write 01 02 03 04 05 06 07 08 09 0A0B", false, "Type B RxAna Error!\n\n", 1},
    {"info", true, "SCardConnect Error 0x8010000C\n", 2},
    {"params read", true, "SCardConnect Error 0x8010000C\n", 2},
    {"rf read", true, "SCardConnect Error 0x8010000C\n", 2},
    {"params write 01", false, "", 2},   // usage: four fields
};

TEST(CliReader, ExitStatusTellsSuccessFailureAndNoConnection)
{
    LoggedReader test({"--card", "s50"});
    ASSERT_TRUE(test.reader.Ok());
    for (const StatusCase& c : kStatusCases) {
        // The second slot is named directly, so the command gets as far as connecting and fails
        // there for want of a card.
        const std::vector<std::string> reader =
            c.noCardSlot ? std::vector<std::string>{"--reader", "Virtual PCD 00 01"} : test.Reader();
        const ChildResult run = RunCli(Arguments(reader, c.arguments));
        EXPECT_EQ(run.out, c.out) << c.arguments;
        EXPECT_EQ(run.exitStatus, c.status) << c.arguments;
    }
    // Only the accepted writes reached the reader; the RF bytes go row by row.
    const ExchangeRecord record = ReadExchangeRecord(test.log);
    // One command for two attempts: the write with the bad speed ended before anything was sent.
    // The RF write below is also there once, with its ten values at bytes 3 to 7 and 11 to 15 of
    // the block.
    EXPECT_EQ(record.CommandsStartingWith("FF00050108"), std::vector<std::string>{"FF000501080001000A000350A8"});
    EXPECT_EQ(record.CommandsStartingWith("FF00051110"),
              std::vector<std::string>{"FF000511100000000102030405000000060708090A"});

    // An unknown reader ends with the same status as a failed connection, but leaves standard
    // output empty.
    const ChildResult unknown = RunCli({"--reader", "No Such Reader", "info"});
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.exitStatus, 2);
}

TEST(CliReader, ReadersAreListedSorted)
{
    const ChildResult run = RunCli({"readers"});
    EXPECT_EQ(run.exitStatus, 0);
    // The line end belongs to the search text, so the name must close its line. Both must be found
    // before the positions are compared, as a missing name would give npos.
    const auto first = run.out.find("Virtual PCD 00 00\n");
    const auto second = run.out.find("Virtual PCD 00 01\n");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
}

} // namespace
