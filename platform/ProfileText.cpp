/*
 * Loads a profile whole into memory and saves it whole through a temporary file that is renamed
 * into place. ProfileText carries the byte order mark as a flag from load to save, because the
 * mark is cut off before decoding. A save writes just what it is given, so callers load, edit the
 * text and then save.
 */
#include "platform/ProfileText.h"

#include "platform/TextCodec.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t kMaxProfileSize = 16 * 1024 * 1024;
constexpr char kBom[] = "\xEF\xBB\xBF";

bool ReadAll(int fd, std::string& bytes)
{
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Checked while reading too, since the file may grow after the fstat in LoadProfileText.
        if (bytes.size() > static_cast<std::size_t>(kMaxProfileSize))
            return false;
    }
}

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from done.
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The file the path finally names, so that a link keeps pointing at the
// file that is rewritten.
std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    // realpath fails when the file does not exist yet; the path is then used as given.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

ProfileLoad LoadProfileText(const std::string& path, ProfileText& profile)
{
    profile = ProfileText();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only ENOENT means Missing, which ProfileWriteString treats as an empty profile to be
    // created. A file that may not be opened must not look like that.
    if (fd < 0)
        return errno == ENOENT ? ProfileLoad::Missing : ProfileLoad::Failed;
    struct stat info{};
    std::string bytes;
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxProfileSize &&
                    ReadAll(fd, bytes);
    close(fd);
    if (!ok)
        return ProfileLoad::Failed;
    if (bytes.compare(0, 3, kBom) == 0) {
        profile.hasBom = true;
        bytes.erase(0, 3);
    }
    profile.text = DecodeInputText(bytes);
    return ProfileLoad::Loaded;
}

bool SaveProfileText(const std::string& path, const ProfileText& profile)
{
    static std::atomic<unsigned> counter{0};
    const std::string target = ResolvedPath(path);
    // The temporary file lies in the target's folder because rename cannot cross file systems.
    // Process id and counter keep simultaneous saves apart.
    const std::string temporary =
        target + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat old{};
    // The mode given to open is reduced by the umask, so the old mode is set afterwards. A new
    // profile keeps what open gave it.
    if (stat(target.c_str(), &old) == 0)
        fchmod(fd, old.st_mode & 07777);
    const std::string bytes = (profile.hasBom ? std::string(kBom) : std::string()) + profile.text;
    const bool written = WriteAll(fd, bytes);
    // close can report a write error that write did not, so its result counts too.
    const bool closed = close(fd) == 0;
    // The rename comes last and only after a full write; on failure the old profile is still in
    // place and just the temporary file goes.
    if (!written || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
