// Line indexing of a data file: entry rules, the CR LF appended to a file
// without a final line end, and the 100-entry table.
#include "tests/support/ScratchDir.h"

#include "script/RFScriptDat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

// recv is 1 when a Recv line belongs to the entry, and recvEnd is then the offset of that line's
// last byte. In "00A4\r\nRecv:9000\r\n" the final LF stands at 16. Without a Recv line both are 0.
struct Entry {
    std::uint32_t offset, length, recv, recvEnd;
};

struct IndexCase {
    const char* name;
    std::string content;
    std::string contentAfter;   // the file on disk after indexing
    std::vector<Entry> entries;
};

// In the mixed case "A\r\nB\nC\rD" the lines start at 0, 3, 5 and 7. The last has length 3 because
// the appended CR LF counts. In "A\n\rB\r\n" the CR at 2 is an empty line of its own and gives no
// entry, so B starts at 3.
const IndexCase INDEX_CASES[] = {
    {"no final line end", "A\r\nB", "A\r\nB\r\n", {{0, 3, 0, 0}, {3, 3, 0, 0}}},
    {"empty file", "", "\r\n", {}},
    {"comment, underscore, empty and blank lines", "//x\r\n_Reset\r\n\r\n   \r\n", "//x\r\n_Reset\r\n\r\n   \r\n", {}},
    {"Recv line attaches", "00A4\r\nRecv:9000\r\n", "00A4\r\nRecv:9000\r\n", {{0, 6, 1, 16}}},
    {"Recv before any entry", "Recv:9000\r\nX\r\n", "Recv:9000\r\nX\r\n", {{11, 3, 0, 0}}},
    {"Recv after a comment still attaches", "A\r\n//c\r\nRecv:1\r\n", "A\r\n//c\r\nRecv:1\r\n", {{0, 3, 1, 15}}},
    {"lower-case recv is an entry", "recv:1\r\n", "recv:1\r\n", {{0, 8, 0, 0}}},
    {"blanks removed before the comment test", " / /word\r\n", " / /word\r\n", {}},
    {"length counts blanks, CR and LF", " 1 2 3 \r\n", " 1 2 3 \r\n", {{0, 9, 0, 0}}},
    {"bare LF line ends", "A\nBC\n", "A\nBC\n", {{0, 2, 0, 0}, {2, 3, 0, 0}}},
    {"bare CR line ends", "A\rBC\r", "A\rBC\r", {{0, 2, 0, 0}, {2, 3, 0, 0}}},
    {"mixed line ends", "A\r\nB\nC\rD", "A\r\nB\nC\rD\r\n", {{0, 3, 0, 0}, {3, 2, 0, 0}, {5, 2, 0, 0}, {7, 3, 0, 0}}},
    {"LF then CR is two line ends", "A\n\rB\r\n", "A\n\rB\r\n", {{0, 2, 0, 0}, {3, 3, 0, 0}}},
    {"Recv line ended by CR", "00A4\rRecv:9000\r", "00A4\rRecv:9000\r", {{0, 5, 1, 14}}},
    {"Recv line ended by LF", "00A4\nRecv:9000\n", "00A4\nRecv:9000\n", {{0, 5, 1, 14}}},
};

// Write access is needed so that the missing CR LF can be appended to the file itself.
int OpenReadWrite(const char* path) { return ::open(path, O_RDWR | O_CLOEXEC); }

TEST(RFScriptDat, IndexesLinesByTheEntryRules)
{
    for (const IndexCase& c : INDEX_CASES) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        WriteWhole("data.txt", c.content);
        {
            RFScriptDat dat;
            dat.m_hFile = OpenReadWrite("data.txt");
            ASSERT_EQ(dat.IndexLines(), 0);
            // ASSERT on both counts, because the string and the loop below read m_pData and
            // m_pLines up to these sizes.
            ASSERT_EQ(dat.m_nLength, c.contentAfter.size());
            EXPECT_EQ(std::string(reinterpret_cast<char*>(dat.m_pData), dat.m_nLength), c.contentAfter);
            ASSERT_EQ(dat.m_nLineCount, c.entries.size());
            for (std::size_t i = 0; i < c.entries.size(); ++i) {
                const RFScriptLine& line = dat.m_pLines[i];
                EXPECT_EQ(line.offset, c.entries[i].offset) << i;
                EXPECT_EQ(line.length, c.entries[i].length) << i;
                EXPECT_EQ(line.recv, c.entries[i].recv) << i;
                EXPECT_EQ(line.recvEnd, c.entries[i].recvEnd) << i;
            }
        }
        // Checked after dat has gone out of scope, so this is what stays on disk and not just the
        // buffer.
        EXPECT_EQ(ReadWhole("data.txt"), c.contentAfter);
    }
}

TEST(RFScriptDat, FileEndingWithLineFeedIsNotWritten)
{
    CScratchDir dir;
    WriteWhole("data.txt", "A\r\n");
    // Sets an old, fixed modification time. A write, even of identical bytes, would renew it,
    // which comparing the content could not show.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "data.txt", old, 0), 0);
    {
        RFScriptDat dat;
        dat.m_hFile = OpenReadWrite("data.txt");
        ASSERT_EQ(dat.IndexLines(), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat("data.txt", &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
}

// When the line end cannot be written, indexing still succeeds: the buffer gets the CR LF and the
// entry, and the file keeps its single byte.
TEST(RFScriptDat, ReadOnlyFileGetsTheLineEndInMemoryOnly)
{
    CScratchDir dir;
    WriteWhole("data.txt", "A");
    {
        RFScriptDat dat;
        dat.m_hFile = ::open("data.txt", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(dat.IndexLines(), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dat.m_pData), dat.m_nLength), "A\r\n");
        EXPECT_EQ(dat.m_nLineCount, 1u);
    }
    EXPECT_EQ(ReadWhole("data.txt"), "A");
}

TEST(RFScriptDat, ReadsFromTheStartWhereverThePointerStands)
{
    CScratchDir dir;
    WriteWhole("data.txt", "A\r\nB\r\n");
    RFScriptDat dat;
    dat.m_hFile = OpenReadWrite("data.txt");
    // Offset 3 is the start of the second line; reading on from there would find one entry instead
    // of two.
    ASSERT_EQ(::lseek(dat.m_hFile, 3, SEEK_SET), 3);
    ASSERT_EQ(dat.IndexLines(), 0);
    EXPECT_EQ(dat.m_nLineCount, 2u);
}

TEST(RFScriptDat, StopsAtTheHundredthEntry)
{
    CScratchDir dir;
    std::string content;
    for (int i = 0; i < 150; ++i) {
        content.append("L").append(std::to_string(i)).append("\r\n");
        // The Recv line follows the hundredth entry, L99. It has to attach although the table is
        // full by then, so indexing may not stop right at that entry.
        if (i == 99)
            content += "Recv:9000\r\n";
    }
    WriteWhole("data.txt", content);
    RFScriptDat dat;
    dat.m_hFile = OpenReadWrite("data.txt");
    ASSERT_EQ(dat.IndexLines(), 0);
    ASSERT_EQ(dat.m_nLineCount, RFScriptDat::kMaxLines);
    const RFScriptLine& last = dat.m_pLines[99];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dat.m_pData) + last.offset, last.length), "L99\r\n");
    EXPECT_EQ(last.recv, 1u);
}

// A new object has no file, which IndexLines reports with 1 where success is 0, leaving no buffer
// behind.
TEST(RFScriptDat, WithoutAFileNothingIsIndexed)
{
    RFScriptDat dat;
    EXPECT_EQ(dat.IndexLines(), 1);
    EXPECT_EQ(dat.m_nLineCount, 0u);
    EXPECT_EQ(dat.m_pData, nullptr);
}

} // namespace
