// The ownership and permission rule for plug-in files.
#include "platform/Plugin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

bool OwnedAndClosed(const struct stat& info)
{
    const bool owner = info.st_uid == ::geteuid() || info.st_uid == 0;
    return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsTrustedFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && OwnedAndClosed(info);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

PluginFile CheckPluginFile(const std::string& absolutePath)
{
    if (absolutePath.empty() || absolutePath[0] != '/')
        return PluginFile::Missing;
    char real[PATH_MAX];
    struct stat info {};
    if (::realpath(absolutePath.c_str(), real) == nullptr || ::stat(real, &info) != 0)
        return PluginFile::Missing;
    const std::string file = real;
    if (!S_ISREG(info.st_mode) || !OwnedAndClosed(info) || !IsTrustedFolder(FolderOf(file)) ||
        !IsTrustedFolder(FolderOf(absolutePath)))
        return PluginFile::Untrusted;
    return PluginFile::Trusted;
}
