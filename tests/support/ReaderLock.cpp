#include "tests/support/ReaderLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string HelperPath()
{
    return std::string(KOVALEN_SOURCE_DIR) + "/scripts/reader-lock.sh";
}

// Reads the helper's first line; "locked" means it holds the lock.
std::string FirstLine(int fd)
{
    std::string line;
    char c = 0;
    while (line.size() < 64) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        line += c;
    }
    return line;
}

} // namespace

std::shared_ptr<CReaderLock> CReaderLock::Acquire()
{
    static std::mutex guard;
    static std::weak_ptr<CReaderLock> current;
    std::lock_guard<std::mutex> hold(guard);
    std::shared_ptr<CReaderLock> lock = current.lock();
    if (!lock || !lock->Held()) {
        lock.reset(new CReaderLock());
        current = lock;
    }
    return lock;
}

CReaderLock::CReaderLock()
{
    int toHelper[2];
    int fromHelper[2];
    if (::pipe2(toHelper, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromHelper, O_CLOEXEC) != 0) {
        ::close(toHelper[0]);
        ::close(toHelper[1]);
        return;
    }
    // The helper's standard input is the only end it waits on: it lets go
    // when we close it or when this process dies, whichever thread forked it.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(toHelper[0], STDIN_FILENO);
        ::dup2(fromHelper[1], STDOUT_FILENO);
        const std::string helper = HelperPath();
        ::execl("/bin/bash", "bash", helper.c_str(), "--hold", static_cast<char*>(nullptr));
        std::perror("CReaderLock: exec bash");
        _exit(127);
    }
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    m_keepAlive = toHelper[1];
    if (m_pid > 0)
        m_held = FirstLine(fromHelper[0]) == "locked";
    ::close(fromHelper[0]);
    if (!m_held)
        std::fprintf(stderr, "CReaderLock: could not take the reader lock through %s\n", HelperPath().c_str());
}

CReaderLock::~CReaderLock()
{
    if (m_keepAlive >= 0)
        ::close(m_keepAlive);   // the helper reads end of input and lets go
    if (m_pid > 0) {
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}
