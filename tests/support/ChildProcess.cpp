#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

CChild::CChild(const std::string& program, const std::vector<std::string>& args, const std::string& name,
               const std::string& pcscdSocket)
    : m_out(name + "-out.txt"), m_err(name + "-err.txt")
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
    dup2(open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

CChild::~CChild()
{
    if (m_pid > 0 && m_status < 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

namespace {

std::string Whole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

std::string CChild::Output() const
{
    return Whole(m_out);
}

std::string CChild::Errors() const
{
    return Whole(m_err);
}

bool CChild::WaitForOutput(const std::function<bool(const std::string&)>& done)
{
    const auto limit = std::chrono::steady_clock::now() + kHangBound;
    while (!done(Output())) {
        if (std::chrono::steady_clock::now() > limit || Ended())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void CChild::Signal(int signal)
{
    if (m_pid > 0 && m_status < 0)
        kill(m_pid, signal);
}

int CChild::Wait()
{
    const auto limit = std::chrono::steady_clock::now() + kHangBound;
    while (!Ended()) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_status = -1;
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_status;
}

bool CChild::Ended()
{
    if (m_status >= 0)
        return true;
    if (m_pid <= 0)
        return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}
