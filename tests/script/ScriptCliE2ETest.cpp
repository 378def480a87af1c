// kovalen-cli script FILE on the virtual reader: standard output is the log
// pane's text (LF line ends), the exit status tells the run's outcome.
#include "tests/script/ScriptCases.h"
#include "tests/script/ScriptFixtures.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

ChildResult RunCliScript(const std::string& readerName, const std::string& file)
{
    return RunChild(KOVALEN_CLI_PATH, {"--reader", readerName, "script", file});
}

TEST(ScriptCli, PrintsTheRunAndExitsWithItsOutcome)
{
    const struct {
        const char* name;
        const char* script;   // nullptr: the file does not exist
        const char* out;
        int exitStatus;
    } cases[] = {
        {"success", "// 选择应用\r\n00a4 0400 07 a0000000031010 sw:9000\r\n00B0000002\r\n",
         "// 选择应用\n-> 00A4040007A0000000031010\n<- 6F038401AA9000\n-> 00B0000002\n<- 6A82\n", 0},
        {"status not met", "00B0000002 SW:9000\r\n00A4040007A0000000031010\r\n",
         "-> 00B0000002\n<- 6A82\nSW error, is not 9000\n", 1},
        {"missing file", nullptr, "文件打开失败，重新选择脚本文件。\n", 1},
    };
    CScratchDir scratch;
    const std::string table = (scratch.Path() / "card-table.txt").string();
    WriteWhole(table, kCardApduTable);
    CVirtualReader reader({"--card", "cpu", "--cpu-apdu-table", table});
    ASSERT_TRUE(reader.Ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (scratch.Path() / "run.cos").string();
        std::remove(file.c_str());
        if (c.script)
            WriteWhole(file, c.script);
        const ChildResult run = RunCliScript(reader.ReaderName(), file);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
    }
}

TEST(ScriptCli, NoCardOnTheReaderExitsTwoAndRunsNothing)
{
    CScratchDir scratch;
    WriteWhole("run.cos", "// never echoed\r\n");
    // The reader lock keeps every virtual card away while the command runs.
    std::shared_ptr<CReaderLock> lock = CReaderLock::Acquire();
    ASSERT_TRUE(lock->Held());
    const ChildResult run = RunCliScript("Virtual PCD 00 00", (scratch.Path() / "run.cos").string());
    lock.reset();
    EXPECT_EQ(run.out.rfind("SCardConnect Error 0x", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("never echoed"), std::string::npos);
    EXPECT_EQ(run.exitStatus, 2);
}

} // namespace
