// The log pane and the view from other threads: appends land whole and in
// order, posted texts, getters answered while closing, pictures.
#include "tests/app/DialogHelpers.h"

#include "app/PostInforEvent.h"
#include "platform/PostInfor.h"
#include "reader/ControlIds.h"

#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Drives one dialog from the test's own thread, which is the UI thread, and from plain worker
// threads, then reads the controls back. What a worker hands over reaches the controls only when
// the test serves events through ServeUntil or ServePending. The order of serving and joining
// therefore matters: a worker that needs an answer is served first, one that merely posts can be
// joined first. Pane texts are split by Lines and compared entry by entry. CWorkerDlg replaces the
// dialog's worker hooks so that closing can be tried against a thread that is still calling in.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A final line end adds no empty entry: "a\nb\n" gives two lines, while "a\n\n" gives "a" and
    // an empty one.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST(DialogLog, AppendsFollowTheLineEndRule)
{
    CKovalenDlg dialog;
    dialog.AppendLog("abc");
    dialog.AppendLog("\r\n");
    dialog.AppendLog(nullptr);
    dialog.AppendLog("x\r\ny");
    dialog.AppendLog("SAM在线 Error!\n");
    dialog.AppendLog("a\r\nb\r\n");
    // Each append gets one line end more, even after a text that already ends in one: "\r\n"
    // leaves two, "a\r\nb\r\n" a blank line after b. A lone \n counts as a full line end, and
    // nullptr adds nothing at all.
    EXPECT_EQ(LogTextCrLf(&dialog), "abc\r\n\r\n\r\nx\r\ny\r\nSAM在线 Error!\r\n\r\na\r\nb\r\n\r\n");
    dialog.done(0);
}

// Two workers append two-line texts while the UI thread appends too: every
// text stays in one piece and each thread's texts keep their order.
TEST(DialogLog, AppendsFromOtherThreadsLandWholeAndInOrder)
{
    CKovalenDlg dialog;
    constexpr int kTexts = 300;
    std::vector<std::thread> workers;
    for (char name : {'P', 'Q'}) {
        workers.emplace_back([&dialog, name] {
            char text[64];
            for (int i = 0; i < kTexts; ++i) {
                // Both lines go in one call, so a foreign line between "first" and "second" would
                // mean the append was split.
                std::snprintf(text, sizeof text, "%c%d first\r\n%c%d second", name, i, name, i);
                dialog.AppendLog(text);
            }
        });
    }
    char text[16];
    for (int i = 0; i < kTexts; ++i) {
        std::snprintf(text, sizeof text, "U%d", i);
        dialog.AppendLog(text);
    }
    // Nothing is served before this join, so the test relies on AppendLog returning to a worker
    // without waiting for the UI thread.
    for (auto& worker : workers)
        worker.join();
    // Two workers with 300 two-line texts give 1200 lines, the UI thread's 300 single lines make
    // it 1500.
    ASSERT_TRUE(ServeUntil([&] { return Lines(LogText(&dialog)).size() == 5 * kTexts; }));

    const std::vector<std::string> lines = Lines(LogText(&dialog));
    int next[2] = {0, 0};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // On an empty line this reads the terminating null character, which the check below then
        // rejects.
        const char name = lines[i][0];
        if (name == 'U')
            continue;
        ASSERT_TRUE(name == 'P' || name == 'Q') << lines[i];
        // P counts in next[0] and Q in next[1]. The number expected is the thread's own next one,
        // so a lost, repeated or swapped text fails here.
        const std::string number = std::to_string(next[name - 'P']++);
        ASSERT_EQ(lines[i], name + number + " first") << "line " << i;
        ASSERT_LT(i + 1, lines.size());
        ASSERT_EQ(lines[i + 1], name + number + " second") << "line " << i + 1;
        // Steps over the "second" line just checked, so the loop lands on the start of a text
        // again.
        ++i;
    }
    EXPECT_EQ(next[0], kTexts);
    EXPECT_EQ(next[1], kTexts);
    dialog.done(0);
}

TEST(DialogLog, GettersAndSettersFromAnotherThreadReachTheControls)
{
    CKovalenDlg dialog;
    dialog.SetItemText(IDC_SAM, "5A");
    std::string seen;
    int added = -2;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        seen = dialog.GetItemText(IDC_SAM);
        dialog.SetItemText(IDC_READ, "停止");
        added = dialog.ComboAddString(IDC_MRZ, "entry");
        done = true;
    });
    // Serving comes before the join: the getter needs the UI thread to answer, and joining first
    // would leave both threads waiting for each other.
    ASSERT_TRUE(ServeUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(seen, "5A");
    EXPECT_EQ(added, 0);
    EXPECT_EQ(dialog.GetItemText(IDC_READ), "停止");
    dialog.done(0);
}

TEST(DialogLog, PostedTextsAppendInOrderAndAClearEmptiesThePane)
{
    CKovalenDlg dialog;
    dialog.show();
    // Written by the finder thread while this one serves its question.
    std::atomic<WindowHandle> found{nullptr};
    std::thread finder([&] { found = FindMainWindow("Kovalen V1.0.04"); });
    ASSERT_TRUE(ServeUntil([&] { return found.load() != nullptr; }));
    finder.join();
    const WindowHandle window = found;
    EXPECT_EQ(window, static_cast<WindowHandle>(&dialog));
    // Part of the title is not enough to find the window.
    EXPECT_EQ(FindMainWindow("Kovalen"), nullptr);

    CRFPostInfor poster;
    poster.m_hWndMain = window;
    std::thread worker([&] {
        poster.PostInfor("dropped by the clear");
        char* none = nullptr;
        // A null text is the clear. It is posted between the first text and the fifty others, so
        // it must remove the one and spare the rest.
        ASSERT_TRUE(QtWindowSystem().PostText(window, 1, none));
        for (int i = 0; i < 50; ++i)
            poster.PostInfor(("line " + std::to_string(i) + "\r\nmore").c_str());
    });
    worker.join();
    EXPECT_EQ(LogText(&dialog), "") << "posted texts wait for the UI thread";
    // Fifty texts of two lines each; a surviving first text would make it 101.
    ASSERT_TRUE(ServeUntil([&] { return Lines(LogText(&dialog)).size() == 100; }));
    const std::vector<std::string> lines = Lines(LogText(&dialog));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(lines[2 * i], "line " + std::to_string(i));
        EXPECT_EQ(lines[2 * i + 1], "more");
    }

    // Once the window has closed, posting quietly does nothing.
    dialog.done(0);
    poster.PostInfor("lost");
    ServePending();
    EXPECT_EQ(Lines(LogText(&dialog)).size(), 100u);
}

// A stand-in for the read worker: logs and asks the window for a text in a
// loop until asked to stop, as the real worker does between its cycles.
class CWorkerDlg final : public CKovalenDlg {
public:
    // Goes up after the getter has returned, so a count of 20 means 20 questions were answered.
    std::atomic<int> m_nRounds{0};

    void StartWorker()
    {
        // Set before the thread starts, so a close right after StartWorker already sees a running
        // worker.
        m_bRunning = true;
        m_worker = std::thread([this] {
            while (!m_bStop) {
                AppendLog("cycle\r\nof the worker");
                GetItemText(IDC_MRZ);
                ++m_nRounds;
            }
            AppendLog("last words");
            // Asked after the stop request, so closing has to go on answering the worker while it
            // waits for it.
            GetItemText(IDC_MRZ);
            // Cleared last, when the worker makes no further call on the dialog.
            m_bRunning = false;
        });
    }
    ~CWorkerDlg() override
    {
        if (m_worker.joinable())
            m_worker.join();
    }

protected:
    // Raises the flag and returns at once; the worker notices it at the top of its next round.
    void StopReadWorker() override { m_bStop = true; }
    bool ReadWorkerRunning() override { return m_bRunning; }
    void JoinWorker() override { m_worker.join(); }

private:
    std::thread m_worker;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
};

TEST(DialogLog, ClosingWhileTheWorkerLogsWaitsForItWithoutHanging)
{
    CWorkerDlg dialog;
    dialog.show();
    dialog.StartWorker();
    ASSERT_TRUE(ServeUntil([&] { return dialog.m_nRounds >= 20; }));
    dialog.done(0);   // returns only once the worker has ended
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Shared().m_hContext, 0u);
    EXPECT_EQ(dialog.Shared().m_hCard, 0u);
    const std::vector<std::string> lines = Lines(LogText(&dialog));
    ASSERT_FALSE(lines.empty());
    // The text appended after the stop request must still reach the pane, not be lost in closing.
    EXPECT_EQ(lines.back(), "last words");
}

struct PictureCase {
    PictureFit fit;
    bool fromWorker;
};

TEST(DialogPicture, FitsTheImageAsAskedAndDropsUnreadableFiles)
{
    CScratchDir scratch;
    // At 30 x 20 the source differs in size and proportion from the 180 x 240 stretch, so the
    // pixmap's size tells these two fits apart.
    QImage source(30, 20, QImage::Format_RGB32);
    source.fill(Qt::red);
    ASSERT_TRUE(source.save("face.png", "PNG"));
    ASSERT_TRUE(source.save("face.jpg", "JPEG"));

    CKovalenDlg dialog;
    dialog.show();
    QLabel* picture = Find<QLabel>(&dialog, IDC_PICTURE);
    const QSize client = picture->contentsRect().size();
    const struct {
        const char* file;
        PictureFit fit;
        bool fromWorker;
        QSize expected;   // 0 x 0: no pixmap
    } cases[] = {
        {"face.png", PictureFit::Natural, false, QSize(30, 20)},
        {"face.png", PictureFit::Stretch180x240, true, QSize(180, 240)},
        {"face.jpg", PictureFit::FillControl, false, client},
        {"face.jpg", PictureFit::FillControl, true, client},
        {"missing.bmp", PictureFit::Natural, false, QSize(0, 0)},
        {"face.png", PictureFit::Natural, true, QSize(30, 20)},
        {"missing.jpg", PictureFit::FillControl, true, QSize(0, 0)},
    };
    // The cases share one label and build on each other: a missing file comes after a shown
    // picture, so an empty result proves the old one was taken off.
    for (const auto& c : cases) {
        if (c.fromWorker) {
            std::thread worker([&] { dialog.SetPicture(IDC_PICTURE, c.file, c.fit); });
            worker.join();
            // The worker is already joined here; the picture it asked for appears once the pending
            // events are served.
            ServePending();
        } else {
            dialog.SetPicture(IDC_PICTURE, c.file, c.fit);
        }
        const QPixmap shown = picture->pixmap();
        EXPECT_EQ(shown.size(), c.expected) << c.file << " fit " << static_cast<int>(c.fit);
    }
    dialog.done(0);
}

} // namespace
