// A continuous read that outlives the smart-card service and a card that
// stalls: kovalen-cli as its own process, stopped by signals, against a
// pcscd of the test's own (stopped and started again under the read) and
// against the machine's pcscd with a virtual card that answers slowly.
#include "PrivatePcscd.h"
#include "ScratchDir.h"

#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

const fs::path SPECIMEN = fs::path(CVirtualReader::DataDir()) / "passport";
// Only a hang takes this long: every wait below ends in seconds.
constexpr auto kHangBound = std::chrono::seconds(60);

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Key()
{
    return ReadWhole(SPECIMEN / "MRZ.txt").substr(0, 24);
}

// A program run as a child process: standard output and error into files of
// the working directory, ended with SIGKILL if the test ends first.
class CChild {
public:
    CChild(const std::string& program, const std::vector<std::string>& args, const std::string& name,
           const std::string& pcscdSocket = "")
        : m_out(name + "-out.txt")
    {
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid != 0)
            return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        if (!pcscdSocket.empty())
            setenv("PCSCLITE_CSOCK_NAME", pcscdSocket.c_str(), 1);
        dup2(open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open((name + "-err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~CChild()
    {
        if (m_pid > 0 && m_status < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::string Output() const { return fs::exists(m_out) ? ReadWhole(m_out) : std::string(); }

    // Waits until done(output) holds; false when the process ended first or
    // the hang bound passed.
    bool WaitForOutput(const std::function<bool(const std::string&)>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + kHangBound;
        while (!done(Output())) {
            if (std::chrono::steady_clock::now() > limit || Ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void Signal(int signal) { kill(m_pid, signal); }

    // The exit status; -1 when the process had to be killed at the hang bound.
    int Wait()
    {
        const auto limit = std::chrono::steady_clock::now() + kHangBound;
        while (!Ended()) {
            if (std::chrono::steady_clock::now() > limit) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_status = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

private:
    bool Ended()
    {
        if (m_status >= 0)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    std::string m_out;
    pid_t m_pid = -1;
    int m_status = -1;
};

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

int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<fs::path> LogFiles()
{
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator("Logs"))
        logs.push_back(entry.path());
    return logs;
}

void ExpectNamedLog()
{
    const std::vector<fs::path> logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(Contains(logs[0].filename().string(), "L898902C3 ERIKSSON ANNAMARIA ")) << logs[0];
}

// pcscd stops in the middle of a continuous read and comes back: the read
// keeps trying while the service is away and reads again once it is back,
// numbering its cycles on; at most the cycle the stop cut counts as an error.
TEST(ReadRecoveryE2E, ContinuousReadOutlivesAPcscdRestart)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "sample data missing: " << SPECIMEN;
    CScratchDir dir;
    fs::create_directory("Logs");
    CPrivatePcscd pcscd;
    ASSERT_TRUE(pcscd.Start());
    CChild card(CVirtualReader::Executable(),
                {"--port", std::to_string(pcscd.Port()), "--card", "passport", "--data", SPECIMEN.string()}, "vreader");
    CChild cli(KOVALEN_CLI_PATH, {"read", "--mrz", Key(), "--continuous", "--wait", "0"}, "cli", pcscd.SocketPath());
    ASSERT_TRUE(cli.WaitForOutput([](const std::string& out) { return StatisticsLines(out).size() >= 2; }))
        << cli.Output();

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
    const int status = cli.Wait();

    const std::string out = cli.Output();
    const std::vector<Statistics> lines = StatisticsLines(out);
    ASSERT_FALSE(lines.empty()) << out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].cycle, static_cast<int>(i) + 1) << out;
    EXPECT_LE(lines.back().errors, 1) << out;
    EXPECT_EQ(lines.back().errors, lines[lines.size() - 2].errors) << "the last cycles read the card again\n" << out;
    EXPECT_EQ(status, lines.back().errors > 0 ? 1 : 0) << out;
    ExpectNamedLog();
    EXPECT_FALSE(fs::exists("Logs/PassportData.tmp"));
    std::printf("pcscd restart: %d cycles before the stop, %d after, %d counted as errors, %d connects refused while away\n",
                cyclesBefore, static_cast<int>(lines.size()) - cyclesBefore, lines.back().errors,
                Count(out.substr(stoppedAt), "请放卡 0x"));
}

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
    CChild cli(KOVALEN_CLI_PATH, {"--reader", reader.ReaderName(), "read", "--mrz", Key(), "--continuous"}, "cli");
    ASSERT_TRUE(cli.WaitForOutput([](const std::string& out) { return Contains(out, "Num. 0001;"); })) << cli.Output();
    const auto stalled = [&] { return Count(ReadWhole(dir.Path() / "exchanges.txt"), "\n> ") >= 150; };
    ASSERT_TRUE(cli.WaitForOutput([&](const std::string&) { return stalled(); }));

    cli.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // two signals, not one pending
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 0) << cli.Output();

    const std::string out = cli.Output();
    EXPECT_TRUE(Contains(out, "Num. 0001; Err 0000;")) << out;
    EXPECT_FALSE(Contains(out, "Num. 0002;")) << out;
    ExpectNamedLog();
}

} // namespace
