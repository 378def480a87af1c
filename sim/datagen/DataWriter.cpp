/*
 * Creates folders and writes or reads whole files in one call. The writing side prints the failing
 * path to stderr before returning false, while ReadBytes fails silently and leaves the report to
 * its caller.
 */
#include "sim/datagen/DataWriter.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

bool MakeDirs(const std::string& path)
{
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b" when the end is reached.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        // An existing entry is no error, so a repeated run passes.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "kovalen-datagen: cannot create %s\n", part.c_str());
            return false;
        }
    }
    return true;
}

bool WriteBytes(const std::string& path, const ByteString& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its error state, so this one test covers it too.
    if (!out) {
        std::fprintf(stderr, "kovalen-datagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool WriteText(const std::string& path, const std::string& text)
{
    return WriteBytes(path, ByteString(text.begin(), text.end()));
}

bool ReadBytes(const std::string& path, ByteString* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
