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
PluginFile CheckPluginFile(const std::string& absolutePath);

class CPlugin {
public:
    // Loads only a trusted file (CheckPluginFile) named by an absolute path.
    explicit CPlugin(const std::string& absolutePath);
    ~CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;
    bool IsLoaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;   // nullptr when missing
private:
    void* m_handle = nullptr;
};
