// Pieces of the read cycle that need no reader: the card name in the ATR,
// the elapsed-time text, the log file's final name.
#include "tests/support/ScratchDir.h"

#include "session/CardName.h"
#include "session/Elapsed.h"
#include "session/WorkingLog.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <csignal>

namespace fs = std::filesystem;

namespace {

struct AtrCase {
    const char* name;
    std::vector<unsigned char> atr;
    unsigned cardName;
};

// The name is the two bytes after 80 4F 0C, the five bytes A0 00 00 03 06 and one more byte, high
// byte first: B1 00 gives 0xB100. Where the historical bytes start depends on the interface bytes
// announced by T0 and each TD. An ATR without this form gives 0xA000.
const AtrCase ATR_CASES[] = {
    {"PC/SC form, MIFARE S50", {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06, 0x03, 0x00, 0x01}, 0x0001},
    {"PC/SC form, identity card", {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06, 0x03, 0xB1, 0x00}, 0xB100},
    {"TA1 TB1 TC1 before the historical bytes",
     {0x3B, 0x7F, 0x11, 0x00, 0x00, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06, 0x03, 0xB0, 0x00}, 0xB000},
    {"TA3 announced by TD2", {0x3B, 0x80, 0x80, 0x11, 0x96, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06, 0x03, 0x12, 0x34}, 0x1234},
    {"historical bytes not 80 4F", {0x3B, 0x88, 0x80, 0x01, 0xE1, 0xF3, 0x5E, 0x11, 0x77, 0xA1, 0x00, 0x00}, 0xA000},
    {"no historical bytes", {0x3B, 0x00}, 0xA000},
};

TEST(CardName, FromTheHistoricalBytes)
{
    for (const AtrCase& c : ATR_CASES) {
        SCOPED_TRACE(c.name);
        // The function takes a buffer of fixed size, so a shorter ATR is followed by zeros and no
        // stale bytes.
        unsigned char atr[kCardNameAtrSize] = {};
        std::copy(c.atr.begin(), c.atr.end(), atr);
        EXPECT_EQ(CardNameFromAtr(atr), c.cardName);
    }
}

struct ElapsedCase {
    LocalTime start, now;
    const char* text;
};

// Date and hour are the same in each time, so the cases differ in minutes, seconds and
// milliseconds only.
LocalTime At(int minute, int second, int millisecond) { return {2024, 5, 6, 7, minute, second, millisecond}; }

// From 10.500 to 11.250 the milliseconds borrow a second: 1250 - 500 is 750, and no second is
// left. From 59.900 to 0.100 the seconds wrap round the minute in the same way.
const ElapsedCase ELAPSED_CASES[] = {
    {At(0, 5, 123), At(0, 5, 123), "00:000ms"},
    {At(0, 10, 500), At(0, 11, 250), "00:750ms"},
    {At(0, 30, 999), At(0, 31, 0), "00:001ms"},
    {At(0, 59, 900), At(1, 0, 100), "00:200ms"},
    {At(0, 58, 0), At(2, 0, 0), "02:000ms"},   // 62 s: minutes are not carried
    {At(0, 1, 0), At(0, 13, 456), "12:456ms"},
};

TEST(FormatElapsed, SecondsAndMilliseconds)
{
    for (const ElapsedCase& c : ELAPSED_CASES)
        EXPECT_EQ(FormatElapsedBetween(c.start, c.now), c.text);
}

struct StemCase {
    std::string holder;
    std::string stem;
};

// Dots, both slashes, control characters and non-ASCII bytes are dropped and 128 characters is the
// limit. A name made of dots alone leaves an empty stem.
const StemCase STEM_CASES[] = {
    {"L898902C3 ERIKSSON ANNAMARIA", "L898902C3 ERIKSSON ANNAMARIA"},
    {"../../etc/passwd", "etcpasswd"},
    {"..hidden", "hidden"},
    {"A/B\\C", "ABC"},
    {"X\nY\x01\x7FZ", "XYZ"},
    {"....", ""},
    {"", ""},
    {"\xE5\xBC\xA0 1", " 1"},
    {std::string(300, 'N'), std::string(128, 'N')},
};

TEST(WorkingLog, FileNameStemKeepsOnlySafeCharacters)
{
    for (const StemCase& c : STEM_CASES)
        EXPECT_EQ(SafeLogFileStem(c.holder), c.stem) << c.holder;
}

TEST(WorkingLog, EachRunStartsEmptyAndMovesToItsFinalName)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    WriteWhole("Logs/PassportData.tmp", "from an earlier run");
    {
        CWorkingLog log;
        ASSERT_TRUE(log.Open());
        EXPECT_TRUE(log.Write("Num. 0001; \r\n"));
    }
    EXPECT_EQ(ReadWhole("Logs/PassportData.tmp"), "Num. 0001; \r\n");
    // An empty holder name gives no final name, so the working file stays where it is.
    CWorkingLog::MoveToFinalName("", At(1, 2, 3));
    EXPECT_TRUE(fs::exists("Logs/PassportData.tmp"));
    // The start time follows the name as year to second; the milliseconds are left out.
    CWorkingLog::MoveToFinalName("L898902C3 ERIKSSON ANNA", LocalTime{2024, 1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(fs::exists("Logs/PassportData.tmp"));
    EXPECT_EQ(ReadWhole("Logs/L898902C3 ERIKSSON ANNA 20240102030405.log"), "Num. 0001; \r\n");
}

// Open fails instead of making the folder, so a missing Logs folder means no log.
TEST(WorkingLog, WithoutTheLogsFolderNothingIsCreated)
{
    CScratchDir dir;
    CWorkingLog log;
    EXPECT_FALSE(log.Open());
    EXPECT_FALSE(fs::exists("Logs"));
}

TEST(WorkingLog, AWriteErrorIsReportedOnce)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    CWorkingLog log;
    ASSERT_TRUE(log.Open());
    // A file size limit of 0 fails every write with EFBIG, as a full disk
    // fails it with ENOSPC.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process; ignored, it lets the write return EFBIG.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = saved;
    // Only the soft limit drops. The hard limit stays, so the old value can be set again without
    // privileges.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    // The results are kept and checked after the limit is restored, since a failure message
    // written to a file would hit the limit as well.
    const bool first = log.Write("a");
    const bool second = log.Write("b");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(first);
    // The second write fails too but returns true, because the error was already reported. Once
    // writing works again, "c" is the only text in the file.
    EXPECT_TRUE(second);
    EXPECT_TRUE(log.Write("c"));
    log.Close();
    EXPECT_EQ(ReadWhole("Logs/PassportData.tmp"), "c");
}

// The log holds personal data: readable by its owner only, also when an
// earlier run left the file open to others; the final name keeps the mode.
TEST(WorkingLog, TheLogIsTheOwnersOnly)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    WriteWhole("Logs/PassportData.tmp", "earlier");
    ::chmod("Logs/PassportData.tmp", 0644);
    {
        CWorkingLog log;
        ASSERT_TRUE(log.Open());
    }
    struct stat info {};
    ASSERT_EQ(::stat("Logs/PassportData.tmp", &info), 0);
    // The mode given at creation has no effect on a file that exists, so the 0644 set above shows
    // that Open tightens it.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A symbolic link planted as the working log is not followed: the file it
// points to keeps its bytes.
TEST(WorkingLog, ALinkInLogsIsNotFollowed)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    WriteWhole("precious", "kept");
    // The target is absolute because a relative one would be resolved from inside Logs and miss
    // the file.
    fs::create_symlink(fs::absolute("precious"), "Logs/PassportData.tmp");
    CWorkingLog log;
    EXPECT_FALSE(log.Open());
    EXPECT_EQ(ReadWhole("precious"), "kept");
}

} // namespace
