// A program run as a child process for end-to-end tests: its standard
// output and error go to files of the working directory, it gets SIGKILL
// if the test ends first, and the test signals it and waits for it with a
// bound that only a hang exceeds.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class CChild {
public:
    // name: the output goes to <name>-out.txt, errors to <name>-err.txt.
    // pcscdSocket: when given, the child's PC/SC calls reach the pcscd there.
    CChild(const std::string& program, const std::vector<std::string>& args, const std::string& name,
           const std::string& pcscdSocket = "");
    ~CChild();
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    std::string Output() const;
    std::string Errors() const;   // its standard error
    // Waits until done(output) holds; false when the process ended first or
    // the bound passed.
    bool WaitForOutput(const std::function<bool(const std::string&)>& done);
    void Signal(int signal);
    // The exit status (128 + signal when killed); -1 when it had to be
    // killed at the bound.
    int Wait();

    static constexpr auto kHangBound = std::chrono::seconds(60);

private:
    bool Ended();

    std::string m_out;
    std::string m_err;
    int m_pid = -1;
    int m_status = -1;
};
