// A program run as a child process of a test: executed directly with the
// arguments as given (no shell between), its standard output and error
// captured through pipes that a thread of its own drains (a talkative child
// never stalls on a full pipe), its standard input the text given or empty.
// It gets SIGKILL when the test is done with it first, and the death signal
// when the test process dies. A child still running when the time allowed
// runs out is killed, and the test fails.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// How the child starts.
struct ChildSetup {
    std::filesystem::path workingDirectory;   // empty: the test's
    // Variables set in the child's environment, over the test's.
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::string> input;          // standard input; none: empty
    // When set, no file the child writes grows past this many bytes: a
    // larger write fails (EFBIG) as on a full disk, SIGXFSZ is ignored.
    // Its standard output and error are pipes, which the limit spares.
    std::optional<unsigned long> fileSizeLimit;
    int deathSignal = SIGKILL;                 // if the test process dies
};

// How the child ended.
struct ChildResult {
    bool finished = false;   // ended on its own within the time allowed
    int exitStatus = -1;     // its exit code; -1 when a signal ended it
    int signal = 0;          // the signal that ended it (SIGKILL at the time limit)
    std::string out;         // standard output
    std::string err;         // standard error
};

class CChild {
public:
    static constexpr std::chrono::milliseconds kHangBound = std::chrono::seconds(60);

    CChild(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup = {});
    ~CChild();
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    bool Running() { return !Ended(false); }
    std::string Output() const;   // standard output so far
    std::string Errors() const;   // standard error so far
    // Waits until done(output) holds; false when the child ended first or
    // the bound passed.
    bool WaitForOutput(const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds bound = kHangBound);
    void Signal(int signal);
    // Waits for the end; a child still running after limit is killed and
    // the test fails. Once per child.
    ChildResult Finish(std::chrono::milliseconds limit = kHangBound);

private:
    bool Ended(bool block);
    void Pump();

    std::string m_commandLine;
    int m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
    bool m_killed = false;       // at the time limit
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::optional<std::string> m_input;
    mutable std::mutex m_lock;   // guards what follows
    std::string m_outText;
    std::string m_errText;
    bool m_reaped = false;       // no more output comes but what the pipes hold
    std::thread m_pump;
};

// Runs the program to its end (see CChild::Finish).
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildSetup& setup = {}, std::chrono::milliseconds limit = CChild::kHangBound);
