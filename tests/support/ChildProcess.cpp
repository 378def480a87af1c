/*
 * Forks and executes a program, then splits the work between two threads: the pump moves bytes
 * through the pipes, while the caller's thread waits, signals and reaps. Ended is where the child
 * is reaped; it tells the pump through m_reaped and joins it, so after it returns true the texts
 * no longer change. The lock covers the texts and m_reaped, which both threads touch. m_ended and
 * m_status have no lock, so one CChild must be driven from a single thread.
 */
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// The test's environment with the setup's variables set over it.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // A changed variable's old entry is dropped, so that its name does not appear twice in the
        // child's environment.
        if (std::none_of(changes.begin(), changes.end(), [&](const auto& change) { return change.first == name; }))
            entries.push_back(text);
    }
    for (const auto& [name, value] : changes)
        entries.push_back(name + "=" + value);
    return entries;
}

// The result points into the strings of words, which must stay alive and unchanged while it is
// used. execve needs the null pointer at the end.
std::vector<char*> Pointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Setting -1 makes a second close harmless, and poll skips negative descriptors.
void CloseFd(int* fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// Only calls that are safe in the child of a threaded process.
[[noreturn]] void BecomeChild(pid_t parent, const ChildSetup& setup, const char* directory, int in, int out,
                              int err, char* const* argv, char* const* envp)
{
    // The death signal is requested before the parent is checked: a parent that died earlier would
    // send none, but then getppid no longer matches.
    prctl(PR_SET_PDEATHSIG, setup.deathSignal);
    if (getppid() != parent)
        _exit(127);
    // The copies made by dup2 do not inherit O_CLOEXEC, so these three survive execve while the
    // pipe ends they came from close.
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (directory[0] != '\0' && chdir(directory) != 0)
        _exit(126);
    if (setup.fileSizeLimit) {
        // An ignored signal stays ignored across execve, so the program sees a failed write
        // instead of being killed.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);
        const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(argv[0], argv, envp);
    // Reached only when execve failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
}

} // namespace

CChild::CChild(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup)
    : m_commandLine(program), m_input(setup.input)
{
    for (const std::string& arg : args)
        m_commandLine += " " + arg;
    // Everything the child needs is made before the fork.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> environment = Environment(setup.environment);
    const std::vector<char*> argv = Pointers(words);
    const std::vector<char*> envp = Pointers(environment);
    const std::string directory = setup.workingDirectory.string();
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // A test that cannot make its pipes cannot run its child: fail it here
    // rather than fork a child that writes into closed descriptors.
    const bool piped = (m_input ? pipe2(in, O_CLOEXEC) == 0
                                : (in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0)
        && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0;
    if (!piped)
        throw std::runtime_error("cannot make the pipes to run " + program + ": " + std::strerror(errno));
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0)
        BecomeChild(parent, setup, directory.c_str(), in[0], out[1], err[1], argv.data(), envp.data());
    // The parent must let go of the child's ends: while it held a write end, the output would
    // never reach end of file.
    for (int* end : {&in[0], &out[1], &err[1]})
        CloseFd(end);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    if (m_pid < 0) {
        // Reported as a program that could not be executed.
        m_status = 127 << 8;
        m_ended = true;
        for (int* end : {&m_in, &m_out, &m_err})
            CloseFd(end);
        return;
    }
    // A blocking write into a full pipe would stop the pump from draining output, and a child
    // stuck on its own output would then never read on.
    if (m_in >= 0)
        fcntl(m_in, F_SETFL, O_NONBLOCK);
    m_pump = std::thread(&CChild::Pump, this);
}

// Besides ending the child, this gets the pump joined; destroying a thread that is still joinable
// would terminate the test process.
CChild::~CChild()
{
    if (!Ended(false)) {
        kill(m_pid, SIGKILL);
        Ended(true);
    }
}

// Moves the child's output into the texts and its input into the pipe,
// until the output ends or the child was reaped and the pipes are empty.
void CChild::Pump()
{
    // A child that leaves its input unread must not end the test by SIGPIPE.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    // SIGPIPE goes to the thread that writes, so blocking it here is enough: write then fails with
    // EPIPE and the input is closed below.
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    std::size_t written = 0;
    while (m_out >= 0 || m_err >= 0) {
        pollfd fds[3] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}, {m_in, POLLOUT, 0}};
        bool reaped = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            reaped = m_reaped;
        }
        // The 50 ms bound lets the loop notice m_reaped although a grandchild keeps the pipes open
        // and silent. Once reaped, poll does not wait: m_reaped was read first, so whatever the
        // child wrote is already in the pipes, and nothing ready means they are drained.
        const int ready = poll(fds, 3, reaped ? 0 : 50);
        if (ready == 0 && reaped)
            break;
        for (auto [fd, text] : {std::pair{&m_out, &m_outText}, std::pair{&m_err, &m_errText}}) {
            const pollfd& p = fds[fd == &m_out ? 0 : 1];
            if (*fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[65536];
            const ssize_t got = read(*fd, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard<std::mutex> guard(m_lock);
                text->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                CloseFd(fd);
            }
        }
        if (m_in >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t put = write(m_in, m_input->data() + written, m_input->size() - written);
            if (put > 0)
                written += static_cast<std::size_t>(put);
            // Closing gives the child its end of input. Empty input closes on the first pass, as 0
            // bytes written equals its size.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == m_input->size())
                CloseFd(&m_in);
        }
    }
    for (int* fd : {&m_in, &m_out, &m_err})
        CloseFd(fd);
}

std::string CChild::Output() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_outText;
}

std::string CChild::Errors() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errText;
}

bool CChild::WaitForOutput(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds bound)
{
    const auto limit = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const bool ended = Ended(false);   // then the output is whole
        // The predicate runs on a copy, outside the lock, and is tried once more after the child
        // ended, so its last output still counts.
        if (done(Output()))
            return true;
        if (ended || std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CChild::Signal(int signal)
{
    // Once reaped, the pid may belong to another process.
    if (!m_ended)
        kill(m_pid, signal);
}

ChildResult CChild::Finish(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Ended(false)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The kill is followed by a blocking reap, so m_status is final before it is decoded
            // below.
            kill(m_pid, SIGKILL);
            Ended(true);
            m_killed = true;
            ADD_FAILURE() << "still running after " << limit.count() << " ms, killed: " << m_commandLine;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ChildResult result;
    result.finished = !m_killed;
    if (WIFEXITED(m_status))
        result.exitStatus = WEXITSTATUS(m_status);
    else if (WIFSIGNALED(m_status))
        result.signal = WTERMSIG(m_status);
    std::lock_guard<std::mutex> guard(m_lock);
    result.out = m_outText;
    result.err = m_errText;
    return result;
}

// Reaps the child (waiting for it when block), then lets the pump empty the
// pipes and end.
bool CChild::Ended(bool block)
{
    if (m_ended)
        return true;
    pid_t done = 0;
    do
        done = waitpid(m_pid, &m_status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    // With WNOHANG, 0 means that the child is still running.
    if (done == 0 || (done < 0 && !block))
        return false;
    if (done < 0)
        m_status = 127 << 8;   // reaped elsewhere: nothing to tell
    m_ended = true;
    {
        // This must come before the join: a grandchild holding the pipes could otherwise keep the
        // pump, and so the join, waiting until it exits.
        std::lock_guard<std::mutex> guard(m_lock);
        m_reaped = true;
    }
    m_pump.join();
    return true;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup,
                     std::chrono::milliseconds limit)
{
    return CChild(program, args, setup).Finish(limit);
}
