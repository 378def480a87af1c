#include "tests/faults/FaultRun.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSlotPorts[] = {35963, 35964};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

CliOutcome RunCliIn(const fs::path& dir, const std::vector<std::string>& args, std::chrono::seconds limit)
{
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a child of a threaded process.
    std::string exe = KOVALEN_CLI_PATH;
    std::vector<std::string> words = args;
    std::vector<char*> argv = {exe.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string where = dir.string();
    const std::string outPath = (dir / "cli-stdout.txt").string();
    const std::string errPath = (dir / "cli-stderr.txt").string();

    CliOutcome outcome;
    const pid_t pid = ::fork();
    if (pid < 0)
        return outcome;
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::chdir(where.c_str()) != 0 || out < 0 || err < 0)
            _exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            outcome.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.crashed = outcome.finished && WIFSIGNALED(status);
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadAll(outPath);
    return outcome;
}

void ForEachOnBothSlots(std::size_t count, const std::function<void(std::size_t, int)>& run)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> slots;
    for (const int port : kSlotPorts) {
        slots.emplace_back([&, port] {
            for (std::size_t i = next++; i < count; i = next++)
                run(i, port);
        });
    }
    for (std::thread& slot : slots)
        slot.join();
}
