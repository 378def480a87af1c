// A continuous read that outlives the smart-card service and a card that
// stalls: kovalen-cli as its own process, stopped by signals, against a
// pcscd of the test's own (stopped and started again under the read) and
// against the machine's pcscd with a virtual card that answers slowly.
#include "tests/session/ReadTraces.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivatePcscd.h"
#include "tests/support/ScratchDir.h"

#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

const fs::path SPECIMEN = fs::path(CVirtualReader::DataDir()) / "passport";
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Key()
{
    return ReadWhole(SPECIMEN / "MRZ.txt").substr(0, 24);
}

struct Statistics {
    int cycle;
    int errors;
};

std::vector<Statistics> StatisticsLines(const std::string& text)
{
    static const std::regex line("Num\\. ([0-9]{4}); Err ([0-9]{4}); Time:");
    std::vector<Statistics> lines;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        lines.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    return lines;
}

void ExpectNamedLog()
{
    const std::vector<fs::path> logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(Contains(logs[0].filename().string(), "L898902C3 ERIKSSON ANNAMARIA ")) << logs[0];
}

// The commands the virtual reader has logged so far.
int CommandsLogged(const fs::path& log)
{
    int count = 0;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);)
        count += line.rfind("> ", 0) == 0 ? 1 : 0;
    return count;
}

// pcscd stops in the middle of a continuous read and comes back: the read
// keeps trying while the service is away and reads again once it is back,
// numbering its cycles on; only a cycle the stop cut counts as an error.
struct RestartCase {
    const char* name;
    std::vector<std::string> cardArgs;
    int commandsIntoCycle;   // the stop waits for this many commands after the second statistics line
    int cutCycles;           // cycles the stop cut (-1: at most one)
};

const RestartCase kRestartCases[] = {
    // Right after a cycle: the service goes away in the pause (or, on a
    // slow machine, as the next cycle begins).
    {"InThePause", {}, 0, -1},
    // Cycles of seconds at 106 kbit/s, stopped once the next cycle has
    // sent 20 of its commands: the service goes away in its middle.
    {"InACycle", {"--rate", "106"}, 20, 1},
};

class ReadRecoveryRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(ReadRecoveryRestart, ContinuousReadOutlivesAPcscdRestart)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "sample data missing: " << SPECIMEN;
    CScratchDir dir;
    fs::create_directory("Logs");
    CPrivatePcscd pcscd;
    ASSERT_TRUE(pcscd.Start());
    const fs::path exchanges = fs::absolute("exchanges.log");
    std::vector<std::string> cardArgs{"--port", std::to_string(pcscd.Port()), "--card", "passport", "--data",
                                      SPECIMEN.string(), "--exchange-log", exchanges.string()};
    cardArgs.insert(cardArgs.end(), GetParam().cardArgs.begin(), GetParam().cardArgs.end());
    CChild card(CVirtualReader::Executable(), cardArgs);
    ChildSetup onPrivatePcscd;
    onPrivatePcscd.environment = {{"PCSCLITE_CSOCK_NAME", pcscd.SocketPath()}};
    CChild cli(KOVALEN_CLI_PATH, {"read", "--mrz", Key(), "--continuous", "--wait", "0"}, onPrivatePcscd);
    ASSERT_TRUE(cli.WaitForOutput([](const std::string& out) { return StatisticsLines(out).size() >= 2; }))
        << cli.Output();

    const int commandsBefore = CommandsLogged(exchanges);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CommandsLogged(exchanges) < commandsBefore + GetParam().commandsIntoCycle &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(CommandsLogged(exchanges), commandsBefore + GetParam().commandsIntoCycle) << cli.Output();
    pcscd.Stop();
    const std::size_t stoppedAt = cli.Output().size();
    const int cyclesBefore = static_cast<int>(StatisticsLines(cli.Output()).size());
    // While the service is away every connect fails and is reported.
    ASSERT_TRUE(cli.WaitForOutput([&](const std::string& out) { return Count(out.substr(stoppedAt), "请放卡 0x") >= 3; }))
        << cli.Output();

    ASSERT_TRUE(pcscd.Start());
    ASSERT_TRUE(cli.WaitForOutput([&](const std::string& out) {
        return static_cast<int>(StatisticsLines(out).size()) >= cyclesBefore + 3;
    })) << cli.Output();
    cli.Signal(SIGINT);
    const ChildResult end = cli.Finish();

    const std::string& out = end.out;
    const std::vector<Statistics> lines = StatisticsLines(out);
    ASSERT_FALSE(lines.empty()) << out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].cycle, static_cast<int>(i) + 1) << out;
    if (GetParam().cutCycles >= 0)
        EXPECT_EQ(lines.back().errors, GetParam().cutCycles) << out;
    else
        EXPECT_LE(lines.back().errors, 1) << out;
    EXPECT_EQ(lines.back().errors, lines[lines.size() - 2].errors) << "the last cycles read the card again\n" << out;
    EXPECT_EQ(end.exitStatus, lines.back().errors > 0 ? 1 : 0) << out << end.err;
    ExpectNamedLog();
    EXPECT_FALSE(fs::exists("Logs/PassportData.tmp"));
    std::printf("pcscd restart (%s): %d cycles before the stop, %d after, %d counted as errors, %d connects refused while away\n",
                GetParam().name, cyclesBefore, static_cast<int>(lines.size()) - cyclesBefore, lines.back().errors,
                Count(out.substr(stoppedAt), "请放卡 0x"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadRecoveryRestart, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// A card that stalls every answer: one interrupt waits for the running
// cycle, a second one cuts it short at its next exchange. The cut cycle is
// not counted, and the working log still gets its final name.
TEST(ReadRecoveryE2E, SecondInterruptCutsAStalledCycleShort)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "sample data missing: " << SPECIMEN;
    CScratchDir dir;
    fs::create_directory("Logs");
    // The first cycle is read at full speed; from the 150th command on every
    // answer takes 2 s, so the second cycle would last minutes.
    CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string(), "--stall-ms", "2000@150",
                           "--exchange-log", (dir.Path() / "exchanges.txt").string()});
    ASSERT_TRUE(reader.Ok());
    CChild cli(KOVALEN_CLI_PATH, {"--reader", reader.ReaderName(), "read", "--mrz", Key(), "--continuous"});
    ASSERT_TRUE(cli.WaitForOutput([](const std::string& out) { return Contains(out, "Num. 0001;"); })) << cli.Output();
    const auto stalled = [&] { return Count(ReadWhole(dir.Path() / "exchanges.txt"), "\n> ") >= 150; };
    ASSERT_TRUE(cli.WaitForOutput([&](const std::string&) { return stalled(); }));

    cli.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // two signals, not one pending
    cli.Signal(SIGINT);
    const ChildResult end = cli.Finish();
    EXPECT_EQ(end.exitStatus, 0) << end.out << end.err;

    const std::string& out = end.out;
    EXPECT_TRUE(Contains(out, "Num. 0001; Err 0000;")) << out;
    EXPECT_FALSE(Contains(out, "Num. 0002;")) << out;
    ExpectNamedLog();
}

} // namespace
