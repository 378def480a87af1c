// The dialog's operator reports on the offscreen platform: the progress bar
// and the timing lines of a read, the summary when a continuous read stops,
// the ATR decode after the device information, and the card-present
// indication following a card placed on and taken off a reader.
#include "tests/app/DialogHelpers.h"

#include "reader/ControlIds.h"
#include "session/ReadSession.h"
#include "tests/support/VReader.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

const fs::path SPECIMEN = fs::path(CVirtualReader::DataDir()) / "passport";

void ChooseReader(CKovalenDlg& dialog, const std::string& name)
{
    std::lock_guard<std::mutex> guard(dialog.Shared().m_lock);
    dialog.Shared().m_strReader = name;
}

void StartRead(CKovalenDlg& dialog, bool continuous)
{
    Find<QCheckBox>(&dialog, IDC_CONTINUOUS)->setChecked(continuous);
    Find<QComboBox>(&dialog, IDC_MRZ)->setEditText(QString::fromStdString(ReadWhole(SPECIMEN / "MRZ.txt").substr(0, 24)));
    Click(&dialog, IDC_READ);
}

TEST(DialogReports, ReadShowsProgressAndTimingAndAContinuousStopItsSummary)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    WriteWhole("config.ini", "[Display]\r\nTiming=1\r\n");
    CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string(), "--rate", "106"});
    ASSERT_TRUE(reader.Ok());
    CKovalenDlg dialog;
    ChooseReader(dialog, reader.ReaderName());
    auto* progress = dialog.findChild<QProgressBar*>("readProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isHidden());

    StartRead(dialog, true);
    std::set<std::string> files;   // the files the bar named while they were read
    bool inRange = true;
    ASSERT_TRUE(ServeUntil([&] {
        if (!progress->isHidden()) {
            const std::string text = progress->format().toStdString();
            files.insert(text.substr(0, text.find(' ')));
            inRange = inRange && progress->value() < progress->maximum() &&
                      text.find(std::string(" ").append(std::to_string(progress->value())) + "/" + std::to_string(progress->maximum())) !=
                          std::string::npos;
        }
        return LogText(&dialog).find("Num. 0002;") != std::string::npos;
    }));
    Click(&dialog, IDC_READ);   // stop
    ASSERT_TRUE(ServeUntil([&] { return !IsReadWorkerRunning(dialog); }));
    ServePending();

    EXPECT_TRUE(files.count("EF.DG2")) << "the face image, read in 89 chunks, was shown in progress";
    EXPECT_TRUE(inRange);
    EXPECT_TRUE(progress->isHidden());
    const std::string log = LogText(&dialog);
    EXPECT_NE(log.find("Read EF.DG2 length:19364\ntiming: EF.DG2 19364 bytes, 89 APDUs, "), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("\ntiming: cycle \\d+ bytes, \\d+ APDUs, \\d+\\.\\d ms\nNum. 0001;")))
        << log;
    // The run ends with its summary, after the last statistics line.
    EXPECT_TRUE(std::regex_search(log, std::regex("Num. 000(\\d); Err 0000; Time:[^\n]*\nsummary: \\1 cycles, 0 errors, "
                                                  "min [^\n]*\nerrors: authentication 0, [^\n]*identity record 0\n$")))
        << log;
    dialog.done(0);
}

TEST(DialogReports, AtrDecodeFollowsTheDeviceInformationWhenAsked)
{
    CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string()});
    ASSERT_TRUE(reader.Ok());
    for (const bool asked : {false, true}) {
        CScratchDir dir;
        WriteWhole("config.ini", asked ? "[Display]\r\nAtrDecode=1\r\n" : "[Display]\r\nAtrDecode=0\r\n");
        CKovalenDlg dialog;
        ChooseReader(dialog, reader.ReaderName());
        Click(&dialog, IDC_DEVICE_INFO);
        ServePending();
        const std::string log = LogText(&dialog);
        const std::size_t ats = log.find("\nATS: ");
        ASSERT_NE(ats, std::string::npos) << log;
        const std::string after = log.substr(log.find('\n', ats + 1) + 1);
        if (!asked) {
            EXPECT_EQ(after, "") << log;
            continue;
        }
        EXPECT_EQ(after.rfind("ATR: 3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 A0 00 ", 0), 0u) << log;
        EXPECT_NE(after.find("      Card name: A0 00 (ISO14443-4A CPU)\n"), std::string::npos) << log;
        EXPECT_NE(after.find("(correct checksum)\n"), std::string::npos) << log;
        dialog.done(0);
    }
}

TEST(DialogReports, CardPresentFollowsPlacementOnTheChosenReader)
{
    // The fixture's lock covers both slots: the second one is ours to use.
    CVirtualReader first({"--card", "cpu"});
    ASSERT_TRUE(first.Ok());
    CScratchDir dir;
    CKovalenDlg dialog;
    auto* present = dialog.findChild<QLabel*>("cardPresent");
    ASSERT_NE(present, nullptr);
    ChooseReader(dialog, first.ReaderName());
    ASSERT_TRUE(ServeUntil([&] { return present->text() == QStringLiteral("卡片: 已放置"); }))
        << present->text().toStdString();

    // The operator chooses the second slot, which has no card.
    auto* readers = Find<QComboBox>(&dialog, IDC_READER_LIST);
    const int second = readers->findText(QStringLiteral("Virtual PCD 00 01"));
    ASSERT_GE(second, 0);
    readers->setCurrentIndex(second);
    emit readers->activated(second);
    ASSERT_TRUE(ServeUntil([&] { return present->text() == QStringLiteral("卡片: 无"); }))
        << present->text().toStdString();
    auto card = std::make_unique<CVirtualReader>(std::vector<std::string>{"--card", "s50"}, 35964);
    ASSERT_TRUE(card->Ok());
    EXPECT_TRUE(ServeUntil([&] { return present->text() == QStringLiteral("卡片: 已放置"); }))
        << present->text().toStdString();
    card.reset();
    EXPECT_TRUE(ServeUntil([&] { return present->text() == QStringLiteral("卡片: 无"); }))
        << present->text().toStdString();
    // Only the choice of the reader was logged, by its own handler.
    EXPECT_EQ(LogText(&dialog), "Virtual PCD 00 01\n");
    dialog.done(0);
}

} // namespace

namespace {

// A single read whose card is taken away in the middle of EF.DG2: the run
// ends, and so does the progress it showed.
TEST(DialogReports, ProgressIsHiddenWhenAReadBreaksOff)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string(), "--rate", "106", "--remove-after", "60"});
    ASSERT_TRUE(reader.Ok());
    CKovalenDlg dialog;
    ChooseReader(dialog, reader.ReaderName());
    auto* progress = dialog.findChild<QProgressBar*>("readProgress");
    ASSERT_NE(progress, nullptr);
    StartRead(dialog, false);
    bool shown = false;
    ASSERT_TRUE(ServeUntil([&] {
        shown = shown || !progress->isHidden();
        return !IsReadWorkerRunning(dialog);
    }));
    ServePending();
    EXPECT_TRUE(shown) << LogText(&dialog);
    EXPECT_TRUE(progress->isHidden()) << progress->format().toStdString();
    EXPECT_NE(LogText(&dialog).find("Num. 0001; Err 0001;"), std::string::npos) << LogText(&dialog);
    dialog.done(0);
}

// [Display] is read when a command starts: a config.ini changed while the
// dialog is open counts from the next click on.
TEST(DialogReports, DisplaySettingsAreReadWhenACommandStarts)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    WriteWhole("config.ini", "[Display]\r\nAtrDecode=0\r\nTiming=0\r\n");
    CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string()});
    ASSERT_TRUE(reader.Ok());
    CKovalenDlg dialog;
    ChooseReader(dialog, reader.ReaderName());
    WriteWhole("config.ini", "[Display]\r\nAtrDecode=1\r\nTiming=1\r\n");
    Click(&dialog, IDC_DEVICE_INFO);
    ServePending();
    EXPECT_NE(LogText(&dialog).find("\nATR: 3B 8F 80 01"), std::string::npos) << LogText(&dialog);
    StartRead(dialog, false);
    ASSERT_TRUE(ServeUntil([&] { return !IsReadWorkerRunning(dialog); }));
    ServePending();
    EXPECT_NE(LogText(&dialog).find("\ntiming: cycle "), std::string::npos) << LogText(&dialog);
    dialog.done(0);
}

// Choosing another reader takes the description the previous one gave off
// the screen.
TEST(DialogReports, AnotherReaderClearsThePreviousDescription)
{
    CVirtualReader reader({"--card", "cpu", "--reader-desc", "读写器 V2"});
    ASSERT_TRUE(reader.Ok());
    CKovalenDlg dialog;
    ChooseReader(dialog, reader.ReaderName());
    Click(&dialog, IDC_DEVICE_INFO);
    ServePending();
    ASSERT_EQ(TextOf(&dialog, IDC_READER_DESC), "读写器 V2");
    QComboBox* readers = Find<QComboBox>(&dialog, IDC_READER_LIST);
    const int other = readers->findText(QString::fromStdString(
        reader.ReaderName() == "Virtual PCD 00 00" ? "Virtual PCD 00 01" : "Virtual PCD 00 00"));
    ASSERT_GE(other, 0);
    readers->setCurrentIndex(other);
    emit readers->activated(other);
    EXPECT_EQ(TextOf(&dialog, IDC_READER_DESC), "");
    dialog.done(0);
}

} // namespace
