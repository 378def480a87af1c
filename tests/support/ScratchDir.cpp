/*
 * Gives tests temporary folders, a working directory switched for one scope, and whole-file reads
 * and writes.
 */
#include "tests/support/ScratchDir.h"

#include <cstdlib>
#include <iterator>

namespace fs = std::filesystem;

CTempDir::CTempDir()
{
    std::string pattern = (fs::temp_directory_path() / "kovalen-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    // mkdtemp has replaced the X's in place, so pattern is now the real path.
    m_path = pattern;
}

CTempDir::~CTempDir()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

CScratchDir::CScratchDir() : m_previous(fs::current_path())
{
    fs::current_path(m_dir.Path());
}

CScratchDir::~CScratchDir()
{
    std::error_code ignored;
    // Runs before the members are destroyed; the error code keeps the destructor from throwing.
    fs::current_path(m_previous, ignored);
}

std::string ReadWhole(const fs::path& path)
{
    // A file that can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
