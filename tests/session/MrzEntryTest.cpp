// MRZ text to key, the history list of MRZ.dat, and the combo handlers.
#include "tests/support/ScratchDir.h"

#include "reader/ControlIds.h"
#include "reader/MemoryView.h"
#include "session/MrzHistory.h"
#include "session/ReadSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const TD3_LINE = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
// 24 characters, the length of a finished key: 10 for the number with its check digit, then 7 for
// each of the two dates. Such text passes through the parser unchanged.
const char* const TD3_KEY = "L898902C<369080619406236";

struct ParseCase {
    const char* text;
    bool valid;
    const char* key;
};

// Spaces, tabs and everything from the first semicolon on are dropped before the length is judged,
// so a leading semicolon leaves nothing to parse. CR and LF are not dropped: a 24-character key
// with one of them at its end is refused.
const ParseCase PARSE_CASES[] = {
    // 44: characters 0-9, 13-19, 21-27
    {TD3_LINE, true, "L898902C3674081221204159"},
    // 30: characters 2-11, then 21-27 (birth), then 13-19 (expiry)
    {"I<D231458907U3408125F7408122XX", true, "D23145890774081223408125"},
    {"I<D231458907 U3408125F7408122XX ; card", true, "D23145890774081223408125"},
    {TD3_KEY, true, TD3_KEY},
    {"L898902C< 3690806 1940623 6", true, TD3_KEY},
    {"L898902C<\t369080619406236", true, TD3_KEY},
    {"L898902C<369080619406236;holder A", true, TD3_KEY},
    {";L898902C<369080619406236", false, ""},
    {"L898902C<3690806194062361", false, ""},
    {"L898902C<369080619406236\r", false, ""},
    {"L898902C<369080619406236\n", false, ""},
    {"", false, ""},
    // Six digits are a Card Access Number, kept as typed.
    {"123456", true, "123456"},
    {"123 456 ; card", true, "123456"},
    {"12345A", false, ""},
    {"12345", false, ""},
};

TEST(MrzInput, KeyFromTypedText)
{
    for (const ParseCase& c : PARSE_CASES) {
        SCOPED_TRACE(c.text);
        // The key is compared only for accepted text.
        std::string key = "unchanged";
        ASSERT_EQ(ParseMrzInput(c.text, &key), c.valid);
        if (c.valid) {
            EXPECT_EQ(key, c.key);
        }
    }
}

// The file member holds the raw bytes written to MRZ.dat, and entries the list expected back, in
// file order.
struct HistoryCase {
    const char* name;
    std::string file;
    std::vector<std::string> entries;
};

// In the first case the empty line and the lines //old, _x and Recv:1 are left out, while the text
// after a semicolon and the leading blanks of "  AB" stay. In the last case the four bytes D5 C5
// C8 FD are two GB18030 characters and come back as UTF-8.
const HistoryCase HISTORY_CASES[] = {
    {"CR LF lines with a comment kept in the list",
     "L898902C<369080619406236 ; specimen\r\n//old\r\n\r\n_x\r\nRecv:1\r\n  AB\r\n",
     {"L898902C<369080619406236 ; specimen", "  AB"}},
    {"last line without line end is listed", "A\r\nB", {"A", "B"}},
    {"bare LF lines end at the LF", "A\nB\n", {"A", "B"}},
    {"GB18030 text is shown as UTF-8", "L898902C<369080619406236;\xD5\xC5\xC8\xFD\r\n",
     {"L898902C<369080619406236;张三"}},
};

TEST(MrzHistory, ListsTheIndexedLines)
{
    for (const HistoryCase& c : HISTORY_CASES) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        WriteWhole("MRZ.dat", c.file);
        EXPECT_EQ(ReadMrzHistory("MRZ.dat"), c.entries);
    }
}

TEST(MrzHistory, MissingFileListsNothingAndIsNotCreated)
{
    CScratchDir dir;
    EXPECT_TRUE(ReadMrzHistory("MRZ.dat").empty());
    EXPECT_FALSE(fs::exists("MRZ.dat"));
}

// Write access refused as the kernel refuses it on a read-only file to
// anyone but root (root may write any file).
int OpenRefusingWrites(const char* path, int flags)
{
    // The access mode is a field of several bits, so it is masked out before the comparison; both
    // O_WRONLY and O_RDWR are refused, whatever other flags are set.
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags);
}

TEST(MrzHistory, ReadOnlyFileIsListedAndLeftAsItIs)
{
    CScratchDir dir;
    WriteWhole("MRZ.dat", "A\r\nB");
    fs::permissions("MRZ.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The injected opener makes the refusal happen for root as well. The last line has no line
    // end, and it must be listed without the file being changed.
    EXPECT_EQ(ReadMrzHistory("MRZ.dat", OpenRefusingWrites), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ReadWhole("MRZ.dat"), "A\r\nB");
    if (::geteuid() != 0) {
        // The file's own permissions do the refusing.
        EXPECT_EQ(ReadMrzHistory("MRZ.dat"), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(ReadWhole("MRZ.dat"), "A\r\nB");
    }
}

TEST(MrzHistory, AtMostHundredEntriesOf1023Bytes)
{
    CScratchDir dir;
    // The file has 150 lines: one of 2000 characters, then E1 to E149. The long line gives a
    // single entry cut to 1023 bytes, and its rest does not become an entry of its own, which is
    // why entry 99 is E99.
    std::string file = std::string(2000, 'x') + "\r\n";
    for (int i = 1; i < 150; ++i)
        file.append("E").append(std::to_string(i)).append("\r\n");
    WriteWhole("MRZ.dat", file);
    const auto entries = ReadMrzHistory("MRZ.dat");
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries[0], std::string(1023, 'x'));
    EXPECT_EQ(entries[99], "E99");
}

TEST(MrzHistory, DropdownSelectsTheRememberedEntryOrNone)
{
    CScratchDir dir;
    WriteWhole("MRZ.dat", "A\r\nB\r\n");
    // The list has two entries, so a remembered index of 1 is selected, while 5 lies past the end
    // and ends as -1, no selection, just as -1 does.
    for (const auto& [remembered, shown] : std::vector<std::pair<int, int>>{{1, 1}, {5, -1}, {-1, -1}}) {
        CMemoryView view;
        view.Shared().m_nMrzSel = remembered;
        // Opening the list must not touch the current key; this value is checked again after the
        // handler.
        view.Shared().SetMrz("kept");
        OnCbnDropdownMrz(view);
        EXPECT_EQ(view.ComboItems(IDC_MRZ), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(view.ComboGetCurSel(IDC_MRZ), shown);
        EXPECT_EQ(view.Shared().Mrz(), "kept");
    }
}

TEST(MrzHistory, SelectionMakesTheKeyOrEmptiesIt)
{
    CScratchDir dir;
    WriteWhole("MRZ.dat", std::string(TD3_LINE) + " ; holder\r\nnot a key\r\n");
    CMemoryView view;
    // The dropdown handler fills the combo from MRZ.dat, so it has to run before an entry can be
    // selected.
    OnCbnDropdownMrz(view);
    view.ComboSetCurSel(IDC_MRZ, 0);
    OnCbnSelchangeMrz(view);
    EXPECT_EQ(view.Shared().Mrz(), "L898902C3674081221204159");
    EXPECT_EQ(view.Shared().m_nMrzSel, 0);
    // The second entry parses to no key. The earlier key must be emptied then, or a read could go
    // on with the key of another entry.
    view.ComboSetCurSel(IDC_MRZ, 1);
    OnCbnSelchangeMrz(view);
    EXPECT_EQ(view.Shared().Mrz(), "");
    // Each selection logs the resulting key and a line feed, so the emptied key shows up as a bare
    // line feed.
    EXPECT_EQ(view.Log(), (std::vector<std::string>{"L898902C3674081221204159\n", "\n"}));
}

TEST(ReadClick, InvalidTextLogsAndChangesNothing)
{
    // The text is checked whichever caption the button shows, so even a click on the stop caption
    // leaves the run mode at 2 when the text is no key.
    for (const char* caption : {"读取", "停止"}) {
        CMemoryView view;
        view.SetItemText(IDC_MRZ, "L898902C<3690806194062361");
        view.SetItemText(IDC_READ, caption);
        view.Shared().SetMrz("previous");
        view.Shared().m_nRunMode = 2;
        OnBnClickedRead(view, {});
        EXPECT_EQ(view.Log(), std::vector<std::string>{"机读码错误\r\n"});
        EXPECT_EQ(view.GetItemText(IDC_READ), caption);
        EXPECT_EQ(view.Shared().Mrz(), "previous");
        EXPECT_EQ(view.Shared().m_nRunMode, 2);
        EXPECT_FALSE(view.Shared().m_hThread.joinable());
    }
}

// No worker exists here, so the handler alone must reset the run mode and the caption. The typed
// key is stored on a stop click too.
TEST(ReadClick, StopClickRestoresTheCaptionWithoutWaiting)
{
    CMemoryView view;
    view.SetItemText(IDC_MRZ, TD3_KEY);
    view.SetItemText(IDC_READ, "停止");
    view.Shared().m_nRunMode = 2;
    OnBnClickedRead(view, {});
    EXPECT_EQ(view.Shared().m_nRunMode, 0);
    EXPECT_EQ(view.GetItemText(IDC_READ), "读取");
    EXPECT_EQ(view.Shared().Mrz(), TD3_KEY);
}

TEST(ReadClick, StartWhileTheStoppedWorkerIsFinishingStartsNothing)
{
    CMemoryView view;
    view.SetItemText(IDC_MRZ, TD3_KEY);
    view.SetItemText(IDC_READ, "读取");
    ReadRunState& state = ReadRunStateOf(view);
    // Set by hand to stand for a worker that has not finished, and cleared again after the click
    // because no thread is there to do it. The start caption alone is therefore not enough to
    // begin a read.
    state.running = true;
    OnBnClickedRead(view, {});
    state.running = false;
    EXPECT_EQ(view.Log(), std::vector<std::string>{"上一次读取尚未结束, 请稍后再点读取\r\n"});
    EXPECT_EQ(view.GetItemText(IDC_READ), "读取");
    EXPECT_EQ(view.Shared().m_nRunMode, 0);
    EXPECT_FALSE(view.Shared().m_hThread.joinable());
}

// A request's wait bounds the run itself: on a reader that never shows a
// card the worker stops on its own, no front end watching it, and says why.
TEST(ReadRequest, RunWithoutACardEndsWhenItsWaitIsOver)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    CMemoryView view;
    view.Shared().m_strReader = "No Such Reader 00";
    ReadRequest request;
    request.key = TD3_LINE;
    // A continuous run has no natural end after one cycle, so the 0.2 seconds of waitSeconds must
    // be what stops it.
    request.continuous = true;
    request.waitSeconds = 0.2;
    ASSERT_TRUE(StartRead(view, request));
    // A generous limit for the test itself, far above the 0.2 seconds of the request, so that a
    // slow machine does not fail it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (IsReadWorkerRunning(view) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Reached with a running worker only after the 30 seconds; the cancel request is there so that
    // the join below does not wait on a run that would not end.
    if (IsReadWorkerRunning(view))
        RequestCancelReadWorker(view);
    // Joined before the state, the log and the result are read, so the worker can no longer be
    // writing them.
    JoinReadWorker(view);
    const ReadRunState& state = ReadRunStateOf(view);
    EXPECT_TRUE(state.timedOut);
    EXPECT_EQ(state.cycles, 0);
    ASSERT_FALSE(view.Log().empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the code after 0x is left open.
    EXPECT_EQ(view.Log().front().rfind("请放卡 0x", 0), 0u) << view.Log().front();
    EXPECT_FALSE(ReadResultOf(view).card);
}

// The key is parsed as the read button parses it: a line gives its key to
// the run, and a text that is no key starts nothing and says so.
TEST(ReadRequest, StartRefusesATextThatIsNoKey)
{
    CMemoryView view;
    ReadRequest request;
    // 25 characters, one more than a finished key, and so none of the lengths accepted in
    // PARSE_CASES (6, 24, 30 and 44).
    request.key = "L898902C<3690806194062361";
    EXPECT_FALSE(StartRead(view, request));
    EXPECT_EQ(view.Log(), std::vector<std::string>{"机读码错误\r\n"});
    EXPECT_FALSE(view.Shared().m_hThread.joinable());
}

} // namespace
