// The ownership and permission rule for plug-in files, on the open file.
#include "platform/Plugin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

bool OwnedAndClosed(const struct stat& info)
{
    // The effective user counts, which is the one whose rights the process acts with.
    const bool owner = info.st_uid == ::geteuid() || info.st_uid == 0;
    // Mode 0755 passes; 0775 fails on the group's write bit.
    return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsTrustedFolder(const std::string& path)
{
    struct stat info {};
    // stat follows links, so the folder itself is judged and not a link to it.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && OwnedAndClosed(info);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // A file directly under the root keeps "/" as its folder, where substr would give an empty
    // path; "/opt/x/a.so" gives "/opt/x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Where the open file lies now, symbolic links resolved.
std::string RealPathOf(int fd)
{
    char real[PATH_MAX];
    const ssize_t length = ::readlink(DescriptorPath(fd).c_str(), real, sizeof real - 1);
    if (length <= 0)
        return {};
    return std::string(real, static_cast<std::size_t>(length));
}

} // namespace

COpenPluginFile::COpenPluginFile(const std::string& absolutePath)
{
    // A relative path is not opened at all and stays Missing.
    if (absolutePath.empty() || absolutePath[0] != '/')
        return;
    // Non-blocking, so a pipe or a device at the path cannot hold the open.
    m_fd = ::open(absolutePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return;
    struct stat info {};
    const std::string real = RealPathOf(m_fd);
    if (::fstat(m_fd, &info) != 0 || real.empty() || real[0] != '/') {
        // Something was opened but cannot be judged, so it counts as Untrusted rather than
        // Missing.
        m_status = PluginFile::Untrusted;
        return;
    }
    // With /opt/a.so linking to /usr/lib/a.so, both /usr/lib and /opt must pass.
    const bool trusted = S_ISREG(info.st_mode) && OwnedAndClosed(info) && IsTrustedFolder(FolderOf(real)) &&
                         IsTrustedFolder(FolderOf(absolutePath));
    m_status = trusted ? PluginFile::Trusted : PluginFile::Untrusted;
}

COpenPluginFile::~COpenPluginFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string COpenPluginFile::LoadPath() const
{
    // The path goes through the open descriptor, so it is of use only while this object lives.
    return m_status == PluginFile::Trusted ? DescriptorPath(m_fd) : std::string();
}

PluginFile CheckPluginFile(const std::string& absolutePath)
{
    // The temporary closes the file again, so the answer does not pin the file for a later load.
    return COpenPluginFile(absolutePath).Status();
}
