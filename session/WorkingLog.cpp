#include "session/WorkingLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr std::size_t kMaxStemLength = 128;

bool IsFileNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_' || c == '.';
}

} // namespace

CWorkingLog::~CWorkingLog()
{
    Close();
}

bool CWorkingLog::Open()
{
    Close();
    m_bWriteFailed = false;
    // Never through a symbolic link planted in Logs/, which could otherwise
    // truncate a file elsewhere; the log holds personal data: owner only.
    m_fd = ::open(kWorkingLogPath, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return false;
    // Every run starts with an empty file, also one an earlier version left readable to others.
    if (::fchmod(m_fd, 0600) != 0 || !MakeEmpty() || ::lseek(m_fd, 0, SEEK_END) < 0) {
        Close();
        return false;
    }
    return true;
}

bool CWorkingLog::MakeEmpty()
{
    // A file that is empty already (the usual case: the last run's log was
    // moved to its final name) is not truncated: on ext4 a truncation to
    // zero makes the close write the new contents out at once, work the
    // read would pay for on every run.
    struct stat info {};
    if (::fstat(m_fd, &info) == 0 && info.st_size == 0)
        return true;
    return ::ftruncate(m_fd, 0) == 0;
}

bool CWorkingLog::Write(const std::string& text)
{
    if (m_fd < 0)
        return true;
    const char* bytes = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, bytes, left);
        if (written <= 0) {
            const bool first = !m_bWriteFailed;
            m_bWriteFailed = true;
            return !first;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

void CWorkingLog::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CWorkingLog::MoveToFinalName(const std::string& stem, const LocalTime& end)
{
    if (stem.empty())
        return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, " %4d%02d%02d%02d%02d%02d.log", end.year, end.month, end.day, end.hour,
                  end.minute, end.second);
    const std::string finalPath = "./Logs/" + stem + stamp;
    std::rename(kWorkingLogPath, finalPath.c_str());
}

std::string SafeLogFileStem(const std::string& holderName)
{
    std::string stem;
    for (const char c : holderName) {
        if (!IsFileNameCharacter(c) || (c == '.' && stem.empty()))
            continue;
        stem += c;
        if (stem.size() == kMaxStemLength)
            break;
    }
    return stem;
}
