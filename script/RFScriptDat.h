// A text file loaded whole and indexed by lines, which end with CR LF, LF
// alone or CR alone. Comment lines ("//"),
// underscore lines, blank lines and "Recv:" lines are not entries; a
// "Recv:" line is attached to the entry before it.
#pragma once

#include <cstdint>

struct RFScriptLine {
    std::uint32_t offset;    // first byte of the line in m_pData
    std::uint32_t length;    // raw length up to and including its line end
    std::uint32_t recv;      // 1 when a "Recv:" line follows this entry
    std::uint32_t recvEnd;   // offset of the last byte (LF, or a lone CR) ending that "Recv:" line
};

class RFScriptDat {
public:
    static constexpr std::uint32_t kMaxLines = 100;
    // Larger files are not loaded (IndexLines returns 1).
    static constexpr std::uint32_t kMaxFileSize = 16u * 1024 * 1024;

    RFScriptDat();
    virtual ~RFScriptDat();
    RFScriptDat(const RFScriptDat&) = delete;
    RFScriptDat& operator=(const RFScriptDat&) = delete;

    // Loads the attached file from its start and indexes it. A file that
    // does not end with a line end (LF, or CR) gets CR LF, in memory and on
    // disk when m_hFile is writable. Indexing stops at kMaxLines entries. 0 indexed; 1 no
    // file attached, or it could not be sized or is too large.
    int IndexLines();

    int m_hFile = -1;                 // owned POSIX descriptor, -1 when none
    std::uint32_t m_nLength = 0;      // bytes held in m_pData
    unsigned char* m_pData = nullptr; // the whole file, not terminated
    std::uint32_t m_nLineCount = 0;
    RFScriptLine* m_pLines;           // kMaxLines entries

private:
    void Scan();
    // Offset of the last byte of the first line end at or after start: an
    // LF, the LF of a CR LF, or a lone CR. m_nLength when there is none.
    std::uint32_t LineEnd(std::uint32_t start) const;
};
