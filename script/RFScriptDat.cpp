/*
 * Loads the file behind m_hFile into one buffer and records its entries as offsets into that
 * buffer, copying no line text. IndexLines fills the buffer and makes sure it ends with a line
 * end; Scan then steps through it with LineEnd and sorts lines by their blank-free key. The
 * descriptor must be set before IndexLines runs, and the offsets mean something just while the
 * object holds its buffer.
 */
#include "script/RFScriptDat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The line with every space, tab, CR and LF removed.
std::string LineKey(const unsigned char* line, std::uint32_t length)
{
    std::string key;
    for (std::uint32_t i = 0; i < length; ++i) {
        const unsigned char c = line[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            key += static_cast<char>(c);
    }
    return key;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

RFScriptDat::RFScriptDat() : m_pLines(new RFScriptLine[kMaxLines]{}) {}

RFScriptDat::~RFScriptDat()
{
    delete[] m_pLines;
    delete[] m_pData;
    if (m_hFile >= 0)
        ::close(m_hFile);
}

int RFScriptDat::IndexLines()
{
    if (m_hFile < 0)
        return 1;
    struct stat info {};
    // A pipe cannot be rewound and is refused here. The size limit also keeps the cast to 32 bits
    // and size + 2 from overflowing.
    if (::lseek(m_hFile, 0, SEEK_SET) < 0 || ::fstat(m_hFile, &info) != 0 || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > kMaxFileSize)
        return 1;
    const auto size = static_cast<std::uint32_t>(info.st_size);
    // Two spare bytes leave room for the CR LF added below, even after a full read.
    m_pData = new unsigned char[size + 2]{};
    // Only the bytes that arrived are indexed.
    std::uint32_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(m_hFile, m_pData + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::uint32_t>(n);
    }
    m_nLength = got;
    // An empty file becomes a lone CR LF, a blank line that yields no entry.
    if (m_nLength == 0 || (m_pData[m_nLength - 1] != '\n' && m_pData[m_nLength - 1] != '\r')) {
        m_pData[m_nLength] = '\r';
        m_pData[m_nLength + 1] = '\n';
        m_nLength += 2;
        // Appended at the end of the file; a read-only descriptor keeps the
        // file as it is.
        if (::lseek(m_hFile, 0, SEEK_END) >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(m_hFile, "\r\n", 2);
        }
    }
    Scan();
    return 0;
}

std::uint32_t RFScriptDat::LineEnd(std::uint32_t start) const
{
    for (std::uint32_t at = start; at < m_nLength; ++at) {
        if (m_pData[at] == '\n')
            return at;
        // CR LF counts as one line end: in "A\r\nB" the result from 0 is 2, so the next line
        // starts at 3.
        if (m_pData[at] == '\r')
            return at + 1 < m_nLength && m_pData[at + 1] == '\n' ? at + 1 : at;
    }
    return m_nLength;
}

void RFScriptDat::Scan()
{
    std::uint32_t start = 0;
    while (start < m_nLength) {
        const std::uint32_t end = LineEnd(start);
        if (end == m_nLength)
            break;
        const std::string key = LineKey(m_pData + start, end - start);
        if (StartsWith(key, "//") || StartsWith(key, "_")) {
            // not an entry
        } else if (StartsWith(key, "Recv:")) {
            // With no entry yet, the line is dropped; of several after one entry, the last sets
            // recvEnd.
            if (m_nLineCount > 0) {
                m_pLines[m_nLineCount - 1].recv = 1;
                m_pLines[m_nLineCount - 1].recvEnd = end;
            }
        } else if (!key.empty()) {
            // Tested only when a further entry turns up, so a "Recv:" line after the last one that
            // fits is still attached.
            if (m_nLineCount == kMaxLines)
                return;
            m_pLines[m_nLineCount++] = RFScriptLine{start, end - start + 1, 0, 0};
        }
        start = end + 1;
    }
}
