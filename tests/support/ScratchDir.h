// Temporary directories for tests: one fresh directory under the system's
// temporary folder, removed with its files on destruction; and the same made
// the working directory for one test, the previous one coming back.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class CTempDir {
public:
    CTempDir();   // aborts when no directory can be made
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    // The path of name inside the directory ("" gives the directory itself).
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

class CScratchDir {
public:
    CScratchDir();
    ~CScratchDir();
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;
    const std::filesystem::path& Path() const { return m_dir.Path(); }

private:
    std::filesystem::path m_previous;
    CTempDir m_dir;   // made after m_previous was taken, removed after it came back
};

std::string ReadWhole(const std::filesystem::path& path);
void WriteWhole(const std::filesystem::path& path, const std::string& bytes);
