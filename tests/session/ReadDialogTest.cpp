// The passport read through the dialog on the offscreen platform: the
// worker's texts, the document edit, the picture, and closing the dialog
// while a continuous read runs.
#include "tests/app/DialogHelpers.h"
#include "tests/session/ReadTraces.h"

#include "app/KovalenDlg.h"
#include "reader/ControlIds.h"
#include "session/ReadSession.h"
#include "tests/support/VReader.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>

namespace fs = std::filesystem;

namespace {

const fs::path SPECIMEN = fs::path(CVirtualReader::DataDir()) / "passport";

// A multi-line edit's text as the operator sees it (paragraphs joined by LF).
std::string Text(QWidget* dialog, int id)
{
    return Find<QPlainTextEdit>(dialog, id)->toPlainText().toStdString();
}

std::string Key()
{
    std::string key = ReadWhole(SPECIMEN / "MRZ.txt");
    return key.substr(0, 24);
}

std::vector<std::string> ReaderArgs(std::vector<std::string> extra)
{
    std::vector<std::string> args{"--card", "passport", "--data", SPECIMEN.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

bool HasCycle(CKovalenDlg& dialog, int cycle)
{
    return static_cast<int>(Statistics(LogText(&dialog)).size()) >= cycle;
}

struct DialogOnReader {
    CVirtualReader reader;
    CKovalenDlg dialog;

    explicit DialogOnReader(std::vector<std::string> readerArgs = {}) : reader(ReaderArgs(std::move(readerArgs)))
    {
        std::lock_guard<std::mutex> guard(dialog.Shared().m_lock);
        dialog.Shared().m_strReader = reader.ReaderName();
    }
    void Start(bool continuous)
    {
        Find<QCheckBox>(&dialog, IDC_CONTINUOUS)->setChecked(continuous);
        Find<QComboBox>(&dialog, IDC_MRZ)->setEditText(QString::fromStdString(Key()));
        Find<QAbstractButton>(&dialog, IDC_READ)->click();
    }
    // Serves events until a continuous read has ended its first cycle and pauses.
    bool ServeUntilFirstPause()
    {
        const ReadRunState& state = ReadRunStateOf(dialog);
        return ServeUntil([&] { return HasCycle(dialog, 1) && state.phase == ReadPhase::Pausing; });
    }
};

void ExpectNamedLog()
{
    const std::vector<fs::path> logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].filename().string().find("L898902C3 ERIKSSON ANNAMARIA "), std::string::npos) << logs[0];
}

// Each case in a scratch working directory with a Logs folder.
class ReadDialog : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "sample data missing";
        fs::create_directory("Logs");
    }
    CScratchDir m_dir;
};

TEST_F(ReadDialog, SingleReadFillsTheDocumentAndThePicture)
{
    DialogOnReader read;
    ASSERT_TRUE(read.reader.Ok());
    read.Start(false);
    EXPECT_EQ(Find<QAbstractButton>(&read.dialog, IDC_READ)->text().toStdString(), "停止");
    ASSERT_TRUE(ServeUntil([&] { return !IsReadWorkerRunning(read.dialog); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(Find<QAbstractButton>(&read.dialog, IDC_READ)->text().toStdString(), "读取");
    const std::string log = LogText(&read.dialog);
    EXPECT_NE(log.find("=> RF_Passport_Authenticate(cMaCode);\t\treturn: 0x0000;\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Num. 0001; Err 0000; Time:"), std::string::npos) << log;
    const std::string document = Text(&read.dialog, IDC_DOCUMENT);
    EXPECT_EQ(document.rfind("姓名: ERIKSSON ANNAMARIA\n", 0), 0u) << document;
    EXPECT_LT(document.find("本国姓名: "), document.find("证件类型: P")) << document;
    auto* picture = Find<QLabel>(&read.dialog, IDC_PICTURE);
    EXPECT_FALSE(picture->isHidden());
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_EQ(LogFiles().size(), 1u);
    read.dialog.done(0);
}

TEST_F(ReadDialog, ADocumentWhoseFaceIsNotReadShowsNoEarlierFace)
{
    // DG1 is read and shown, DG2 cannot even be selected.
    DialogOnReader read({"--sw", "00A4020C020102=6A82"});
    ASSERT_TRUE(read.reader.Ok());
    auto* picture = Find<QLabel>(&read.dialog, IDC_PICTURE);
    QPixmap earlier(5, 7);
    earlier.fill(Qt::red);
    picture->setPixmap(earlier);
    picture->show();
    read.Start(false);
    ASSERT_TRUE(ServeUntil([&] { return !IsReadWorkerRunning(read.dialog); }));
    QCoreApplication::processEvents();

    const std::string log = LogText(&read.dialog);
    EXPECT_NE(log.find("Num. 0001; Err 0001; Time:"), std::string::npos) << log;
    EXPECT_EQ(Text(&read.dialog, IDC_DOCUMENT).rfind("姓名: ERIKSSON ANNAMARIA\n", 0), 0u);
    EXPECT_TRUE(picture->isHidden());
    read.dialog.done(0);
}

TEST_F(ReadDialog, ClosingDuringAContinuousReadEndsTheWorkerAndNamesTheLog)
{
    {
        DialogOnReader read;
        ASSERT_TRUE(read.reader.Ok());
        read.Start(true);
        ASSERT_TRUE(ServeUntil([&] { return LogText(&read.dialog).find("Num. 0002;") != std::string::npos; }));
        read.dialog.done(0);
    }   // the dialog's destruction stops the worker and waits for it
    ExpectNamedLog();
}

TEST_F(ReadDialog, StopClickedInThePauseEndsTheRunBeforeAnotherCycle)
{
    DialogOnReader read;
    ASSERT_TRUE(read.reader.Ok());
    read.Start(true);
    ASSERT_TRUE(read.ServeUntilFirstPause());
    Find<QAbstractButton>(&read.dialog, IDC_READ)->click();
    EXPECT_EQ(Find<QAbstractButton>(&read.dialog, IDC_READ)->text().toStdString(), "读取");
    ASSERT_TRUE(ServeUntil([&] { return !IsReadWorkerRunning(read.dialog); }));
    EXPECT_EQ(Statistics(LogText(&read.dialog)).size(), 1u) << LogText(&read.dialog);
    ExpectNamedLog();
    read.dialog.done(0);
}

// A choice in combo 1020 while a continuous read runs is the key from the
// next cycle on: an entry that is no key empties it, and every cycle after
// it fails its authentication.
TEST_F(ReadDialog, AKeyChosenDuringAContinuousReadHoldsFromTheNextCycle)
{
    WriteWhole("MRZ.dat", "not a key\r\n");
    DialogOnReader read;
    ASSERT_TRUE(read.reader.Ok());
    read.Start(true);
    ASSERT_TRUE(read.ServeUntilFirstPause());
    auto* mrz = Find<QComboBox>(&read.dialog, IDC_MRZ);
    mrz->showPopup();
    mrz->hidePopup();
    ASSERT_EQ(mrz->count(), 1);
    mrz->setCurrentIndex(0);
    emit mrz->activated(0);
    ASSERT_TRUE(ServeUntil([&] { return HasCycle(read.dialog, 4); }));
    read.dialog.done(0);
    const std::string log = LogText(&read.dialog);
    const std::vector<std::pair<int, int>> lines = Statistics(log);
    ASSERT_GE(lines.size(), 4u) << log;
    EXPECT_EQ(lines[0].second, 0) << log;
    // Cycles 3 and 4 read with the empty key (and 2 as well, unless it had begun).
    EXPECT_EQ(lines[3].second - lines[1].second, 2) << log;
}

// The worker has a context of its own: the drop-down renews only the
// window's, and the read goes on without an error.
TEST_F(ReadDialog, ReaderListDroppedDownDuringAReadLeavesTheReadAlone)
{
    DialogOnReader read;
    ASSERT_TRUE(read.reader.Ok());
    read.Start(true);
    auto* readers = Find<QComboBox>(&read.dialog, IDC_READER_LIST);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        ASSERT_TRUE(ServeUntil([&] { return HasCycle(read.dialog, cycle); }));
        readers->showPopup();
        readers->hidePopup();
    }
    ASSERT_TRUE(ServeUntil([&] { return HasCycle(read.dialog, 5); }));
    read.dialog.done(0);
    for (const auto& [cycle, errors] : Statistics(LogText(&read.dialog)))
        EXPECT_EQ(errors, 0) << "cycle " << cycle << "\n" << LogText(&read.dialog);
    EXPECT_GT(readers->count(), 0);
    ExpectNamedLog();
}

// A card command clicked during a continuous read waits for the running
// cycle's end: its connection (which ejects the previous one) never lands
// inside a cycle, and no cycle fails.
TEST_F(ReadDialog, CardCommandsDuringAReadRunBetweenCycles)
{
    DialogOnReader read;
    ASSERT_TRUE(read.reader.Ok());
    read.Start(true);
    ReadRunState& state = ReadRunStateOf(read.dialog);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        // Clicked while a cycle reads the card.
        ASSERT_TRUE(ServeUntil([&] { return HasCycle(read.dialog, cycle) && state.phase == ReadPhase::Reading; }));
        Find<QAbstractButton>(&read.dialog, IDC_DEVICE_INFO)->click();
    }
    ASSERT_TRUE(ServeUntil([&] { return HasCycle(read.dialog, 5); }));
    read.dialog.done(0);
    const std::string log = LogText(&read.dialog);
    EXPECT_EQ(Count(log, "\nInfor: "), 3) << log;
    for (const auto& [cycle, errors] : Statistics(log))
        EXPECT_EQ(errors, 0) << "cycle " << cycle << "\n" << log;
}

// Closing the window while the card stalls every answer: the running cycle
// is cut short at its next exchange instead of lasting minutes, and the
// working log still gets its final name.
TEST_F(ReadDialog, ClosingDuringAStalledCycleEndsAtItsNextExchange)
{
    const fs::path exchanges = m_dir.Path() / "exchanges.txt";
    {
        // The first cycle at full speed; from the 150th command on every
        // answer takes 3 s, so the second cycle would last minutes.
        DialogOnReader read({"--stall-ms", "3000@150", "--exchange-log", exchanges.string()});
        ASSERT_TRUE(read.reader.Ok());
        read.Start(true);
        ASSERT_TRUE(ServeUntil([&] { return HasCycle(read.dialog, 1) && Count(ReadWhole(exchanges), "\n> ") >= 150; }));
        const auto closing = std::chrono::steady_clock::now();
        read.dialog.done(0);
        EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(60)) << "closing hung";
        EXPECT_EQ(Statistics(LogText(&read.dialog)).size(), 1u) << LogText(&read.dialog);
    }
    ExpectNamedLog();
}

} // namespace
