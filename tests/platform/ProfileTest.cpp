// Profile files: lookups without case, file order, in-place replacement
// that keeps every other byte, encodings.
#include "tests/support/ScratchDir.h"

#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace {

// Exercises the profile-file functions on real files in a fresh directory for each test. A test
// writes exact bytes, calls ProfileReadString, ProfileReadSection or ProfileWriteString, then
// compares returned text or the bytes left in the file. Most of the work sits in the tables
// kReadCases and kWriteCases, whose rows run through one loop each, so a new rule usually needs
// just a new row. kConfig is shared by the two reading tests: its CRLF ends, padded value, quotes,
// duplicate key and unsorted entries are each relied on by an expectation.
const char* const kConfig =
    "; reader settings\r\n"
    "[RFChip]\r\n"
    "88=RC 523\r\n"
    "8A = ab PN512  \r\n"
    "\r\n"
    "# script list\r\n"
    "[ScriptPath]\r\n"
    "Open New Files=new\r\n"
    "b.cos=/home/op/b.cos\r\n"
    "a.cos=/home/op/a.cos\r\n"
    "quoted=\"two words\"\r\n"
    "b.cos=/later/duplicate.cos\r\n";

// "<def>" in expected means the lookup found nothing: the loop passes that same text as the
// default, and no value in kConfig equals it.
struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

const ReadCase kReadCases[] = {
    {"RFChip", "88", "RC 523"},
    {"rfchip", "8a", "ab PN512"},          // names without case, value trimmed
    {"SCRIPTPATH", "OPEN NEW FILES", "new"},
    {"ScriptPath", "b.cos", "/home/op/b.cos"},   // the first of two wins
    {"ScriptPath", "quoted", "two words"},       // enclosing quotes dropped
    {"ScriptPath", "88", "<def>"},               // key of another section
    {"Missing", "88", "<def>"},
    {"RFChip", "99", "<def>"},
};

TEST(Profile, ReadString)
{
    CTempDir dir;
    const std::string path = dir.File("config.ini");
    WriteWhole(path, kConfig);
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ProfileReadString(c.section, c.key, "<def>", path), c.expected);
    }
    // A file that is absent or cannot be read as a file gives the default, just as a missing key
    // does.
    EXPECT_EQ(ProfileReadString("RFChip", "88", "<def>", dir.File("absent.ini")), "<def>");
    EXPECT_EQ(ProfileReadString("RFChip", "88", "<def>", dir.File("")), "<def>");   // a directory
}

// The buffer form cuts a long value at a character boundary and returns the bytes stored without
// the terminating zero. The value is 8 bytes long: "ab" and two characters of 3 bytes each.
TEST(Profile, ReadStringIntoBoundedBuffer)
{
    CTempDir dir;
    const std::string path = dir.File("config.ini");
    WriteWhole(path, "[S]\nname=ab中文\n");
    struct Case {
        unsigned size;
        const char* expected;
    };
    // Size 6 leaves 5 bytes beside the terminator, which hold "ab" and one whole character. Size 5
    // leaves 4, so the character that would need a fifth byte is dropped whole and "ab" remains.
    // Size 1 has room for the terminator alone.
    const Case cases[] = {{64, "ab中文"}, {6, "ab中"}, {5, "ab"}, {3, "ab"}, {1, ""}};
    for (const Case& c : cases) {
        char out[80];
        // The fill makes a stray write visible: out[c.size] is the first byte past the size passed
        // in, and must still be 'X'. The array has to stay larger than the largest size in the
        // table, 64.
        std::memset(out, 'X', sizeof out);
        const unsigned count = ProfileReadString("S", "name", "", out, c.size, path.c_str());
        EXPECT_STREQ(out, c.expected) << "size " << c.size;
        EXPECT_EQ(count, std::strlen(c.expected));
        EXPECT_EQ(out[c.size], 'X') << "nothing written past the buffer";
    }
    char out[8] = "XXXXXXX";
    EXPECT_EQ(ProfileReadString("S", "none", "dflt", out, sizeof out, path.c_str()), 4u);
    EXPECT_STREQ(out, "dflt");
    // With size 0 there is no room even for a terminator, so the count is 0 although the key
    // exists.
    EXPECT_EQ(ProfileReadString("S", "name", "dflt", out, 0, path.c_str()), 0u);
}

TEST(Profile, ReadSectionInFileOrderWithoutLengthLimit)
{
    CTempDir dir;
    const std::string path = dir.File("config.ini");
    WriteWhole(path, kConfig);
    // Entries come back as whole lines in file order: b.cos stays before a.cos, the quotes are
    // kept and the second b.cos is listed too, unlike in ProfileReadString.
    const std::vector<std::string> expected = {
        "Open New Files=new", "b.cos=/home/op/b.cos", "a.cos=/home/op/a.cos",
        "quoted=\"two words\"", "b.cos=/later/duplicate.cos"};
    EXPECT_EQ(ProfileReadSection("scriptpath", path), expected);
    EXPECT_TRUE(ProfileReadSection("Missing", path).empty());
    EXPECT_TRUE(ProfileReadSection("RFChip", dir.File("absent.ini")).empty());

    // The 300 entries come to about 15,000 bytes, so a small fixed buffer would lose the tail. The
    // last entry is compared in full to show that it was not cut.
    std::string big = "[Big]\n";
    for (int i = 0; i < 300; ++i)
        big += "script" + std::to_string(i) + ".cos=/a/rather/long/path/to/script" + std::to_string(i) + ".cos\n";
    WriteWhole(path, big);
    const auto entries = ProfileReadSection("Big", path);
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries[299], "script299.cos=/a/rather/long/path/to/script299.cos");
}

// One write: the file's bytes before, the three arguments, and the exact bytes expected after,
// line ends included.
struct WriteCase {
    const char* name;
    const char* before;       // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// A replaced value keeps the key's spelling and the spacing around '=', but loses its trailing
// blank: "k = old value " becomes "k = new". A new key goes after the section's last entry, before
// the blank line that follows, or right under the header if the section has no entry. Added lines
// take the file's own line end, as z=3 does with CRLF.
const WriteCase kWriteCases[] = {
    {"new file", nullptr, "ScriptPath", "Open New Files", "new",
     "[ScriptPath]\nOpen New Files=new\n"},
    {"replace keeps everything else",
     "; c\r\n[A]\r\nx=1\r\n\r\n[B]\r\nk = old value \r\ny=2\r\n# end\r\n", "b", "K", "new",
     "; c\r\n[A]\r\nx=1\r\n\r\n[B]\r\nk = new\r\ny=2\r\n# end\r\n"},
    {"new key after the section's last entry",
     "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n", "A", "z", "3",
     "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
    {"new key in an empty section", "[A]\n[B]\ny=2\n", "a", "k", "v",
     "[A]\nk=v\n[B]\ny=2\n"},
    {"new section appended", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
    {"first of duplicate keys replaced", "[A]\nk=1\nk=2\n", "A", "k", "9", "[A]\nk=9\nk=2\n"},
    {"comment lookalike untouched", "[A]\n;k=1\n", "A", "k", "2", "[A]\nk=2\n;k=1\n"},
    {"same key in another section untouched", "[A]\nk=1\n[B]\n", "B", "k", "2",
     "[A]\nk=1\n[B]\nk=2\n"},
    {"last line without line end", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
    {"byte order mark kept", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "2", "\xEF\xBB\xBF[A]\nx=2\n"},
    {"GB18030 file rewritten as UTF-8", "[A]\nname=\xD6\xD0\xCE\xC4\n", "A", "x", "1",
     "[A]\nname=中文\nx=1\n"},
};

TEST(Profile, WriteString)
{
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string path = dir.File("config.ini");
        if (c.before)
            WriteWhole(path, c.before);
        EXPECT_TRUE(ProfileWriteString(c.section, c.key, c.value, path));
        // The byte comparison comes before the lookup, as reading back alone would not notice
        // damage to neighbouring lines.
        EXPECT_EQ(ReadWhole(path), c.after);
        EXPECT_EQ(ProfileReadString(c.section, c.key, "<def>", path), c.value);
    }
}

TEST(Profile, WritesThatWouldReadBackDifferentlyAreRefused)
{
    CTempDir dir;
    const std::string path = dir.File("config.ini");
    WriteWhole(path, "[A]\nx=1\n");
    // Each row is section, key, value. A line break could start a new section, ']' would end the
    // header early, '=' would move the split between key and value, and a leading ';' or '[' would
    // turn the entry into a comment or a header. Empty or blank names are refused as well.
    const char* const bad[][3] = {
        {"A", "k", "line\n[RFChip]\n88=xxxEvil"}, {"A", "k\r", "v"}, {"A]", "k", "v"},
        {"A", "k=j", "v"}, {"A", ";k", "v"}, {"A", "[k", "v"}, {"", "k", "v"}, {"A", " ", "v"},
    };
    for (const auto& entry : bad)
        EXPECT_FALSE(ProfileWriteString(entry[0], entry[1], entry[2], path)) << entry[1];
    // One comparison after the loop covers the eight refusals: none may have touched the file.
    EXPECT_EQ(ReadWhole(path), "[A]\nx=1\n");
    EXPECT_FALSE(ProfileWriteString("A", "k", "v", dir.File("no/such/dir.ini")));
}

TEST(Profile, ReplacingTheFileKeepsItsPermissions)
{
    CTempDir dir;
    const std::string path = dir.File("config.ini");
    WriteWhole(path, "[A]\nx=1\n");
    // The mode is set explicitly because that of a newly created file depends on the process's
    // umask.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(ProfileWriteString("A", "x", "2", path));
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(Profile, GbFileIsReadAsChineseText)
{
    CTempDir dir;
    const std::string path = dir.File("config.ini");
    WriteWhole(path, "[RFChip]\r\n88=\xD6\xD0\xCE\xC4 RC523\r\n");   // 中文
    EXPECT_EQ(ProfileReadString("RFChip", "88", "", path), "中文 RC523");
}

} // namespace
