/*
 * Replaces a file by writing a temporary one beside it and renaming that over the path. Open, the
 * writes and Commit have to follow in this order; without a successful Commit, the destructor
 * removes the temporary file. WriteFileUnlessHeld skips all this when OwnFileHolds finds the same
 * bytes in place.
 */
#include "mrtd/FaceImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

CReplacingFile::~CReplacingFile()
{
    Discard();
}

std::FILE* CReplacingFile::Open()
{
    Discard();
    std::vector<char> name(m_path.begin(), m_path.end());
    const char suffix[] = ".XXXXXX";
    // sizeof counts the terminating zero, which mkostemp needs. It overwrites the Xs in place, so
    // name then holds the real file name.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    // mkstemp creates the file new, mode 0600, never through a planted link.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Recorded before fdopen, so that Discard can remove the file if fdopen fails.
    m_temporary = name.data();
    m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr) {
        ::close(fd);
        Discard();
    }
    return m_file;
}

bool CReplacingFile::Commit()
{
    if (m_file == nullptr)
        return false;
    const bool written = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    // The close must happen even after a failed flush, and it can itself report a lost write.
    // Clearing m_file then keeps Discard from closing the stream twice.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!written || !closed || std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        Discard();
        return false;
    }
    // After the move the temporary name is no longer ours, so Discard must not unlink it.
    m_temporary.clear();
    return true;
}

void CReplacingFile::Discard()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool OwnFileHolds(const std::string& path, const unsigned char* bytes, std::size_t count)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                (info.st_mode & 07777) == 0600 && static_cast<std::uint64_t>(info.st_size) == count;
    std::vector<unsigned char> held(same ? count : 0);
    std::size_t got = 0;
    while (same && got < count) {
        const ssize_t n = ::read(fd, held.data() + got, count - got);
        // An error or an early end of file counts as a difference, which costs no more than
        // writing the file again.
        same = n > 0;
        got += same ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    return same && (count == 0 || std::memcmp(held.data(), bytes, count) == 0);
}

bool WriteFileUnlessHeld(const std::string& path, const unsigned char* bytes, std::size_t count)
{
    if (OwnFileHolds(path, bytes, count))
        return true;
    CReplacingFile file(path);
    std::FILE* stream = file.Open();
    if (stream == nullptr)
        return false;
    std::fwrite(bytes, 1, count, stream);
    return file.Commit();
}
