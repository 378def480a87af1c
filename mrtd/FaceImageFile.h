// An image file written whole or not at all. The bytes go to a new file
// beside it, readable by its owner only (a face is personal data), which
// replaces the file only once every byte has been written; a failed write
// leaves no file of this read behind.
#pragma once

#include <cstdio>
#include <string>

class CReplacingFile {
public:
    explicit CReplacingFile(std::string path) : m_path(std::move(path)) {}
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // The stream to write to; nullptr when the new file cannot be created.
    std::FILE* Open();
    // Flushes and closes the new file and moves it to the path. False when
    // any write, the close or the move failed; the new file is then gone.
    bool Commit();

private:
    void Discard();

    std::string m_path;
    std::string m_temporary;
    std::FILE* m_file = nullptr;
};

// True when path is a regular file of ours, readable and writable by its
// owner only, that holds exactly these bytes: what a CReplacingFile would
// leave there is there already. Never follows a link or waits on a FIFO.
bool OwnFileHolds(const std::string& path, const unsigned char* bytes, std::size_t count);

// Writes the bytes to path through a CReplacingFile, unless the file holds
// them already (cycle after cycle of the same document finds its files
// there: they are left as they are). True when the file now holds them.
bool WriteFileUnlessHeld(const std::string& path, const unsigned char* bytes, std::size_t count);
