// A shared library loaded by absolute path and freed when the object goes.
#pragma once

#include <string>

// Whether a plug-in file may be loaded. Whoever can replace the file, or
// the folder it lies in, chooses the code the program runs: so the file
// and its folder (the folder the path names and, after symbolic links,
// the folder of the file itself) must belong to the user running the
// program or to root, and none of them may be writable by group or others.
enum class PluginFile {
    Missing,     // nothing to load at the path
    Trusted,
    Untrusted,   // present, but its owner or permissions allow others to change it
};

// A plug-in file opened once: the rule above is checked on the open file
// (fstat), and CPlugin loads that same file through its descriptor, so the
// file cannot be exchanged between the check and the load.
class COpenPluginFile {
public:
    explicit COpenPluginFile(const std::string& absolutePath);
    ~COpenPluginFile();
    COpenPluginFile(const COpenPluginFile&) = delete;
    COpenPluginFile& operator=(const COpenPluginFile&) = delete;
    PluginFile Status() const { return m_status; }
    // "/proc/self/fd/N" of the open file; empty unless it is trusted.
    std::string LoadPath() const;

private:
    int m_fd = -1;
    PluginFile m_status = PluginFile::Missing;
};

// The rule for the file at the path as it is now.
PluginFile CheckPluginFile(const std::string& absolutePath);

class CPlugin {
public:
    // Loads only a trusted file named by an absolute path.
    explicit CPlugin(const std::string& absolutePath);
    // Loads the file as it was checked when it was opened, if trusted.
    explicit CPlugin(const COpenPluginFile& file);
    ~CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;
    bool IsLoaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;   // nullptr when missing
private:
    void* m_handle = nullptr;
};
