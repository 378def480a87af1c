// The passport read through the dialog on the offscreen platform: the
// worker's texts, the document edit, the picture, and closing the dialog
// while a continuous read runs.
#include "ScratchDir.h"

#include "KovalenDlg.h"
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

namespace fs = std::filesystem;

namespace {

const fs::path SPECIMEN = fs::path(CVirtualReader::DataDir()) / "passport";

template <typename T> T* Find(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QString::number(id));
}

std::string Text(QWidget* dialog, int id)
{
    return Find<QPlainTextEdit>(dialog, id)->toPlainText().toStdString();
}

bool ServeUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return true;
}

std::vector<fs::path> LogFiles()
{
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator("Logs"))
        logs.push_back(entry.path());
    return logs;
}

std::string Key()
{
    std::string key = ReadWhole(SPECIMEN / "MRZ.txt");
    return key.substr(0, 24);
}

struct ReadDialog {
    CVirtualReader reader{{"--card", "passport", "--data", SPECIMEN.string()}};
    CKovalenDlg dialog;

    ReadDialog()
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
};

TEST(ReadDialog, SingleReadFillsTheDocumentAndThePicture)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "specimen missing";
    CScratchDir dir;
    fs::create_directory("Logs");
    ReadDialog read;
    ASSERT_TRUE(read.reader.Ok());
    read.Start(false);
    EXPECT_EQ(Find<QAbstractButton>(&read.dialog, IDC_READ)->text().toStdString(), "停止");
    ASSERT_TRUE(ServeUntil([&] { return !IsReadWorkerRunning(read.dialog); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(Find<QAbstractButton>(&read.dialog, IDC_READ)->text().toStdString(), "读取");
    const std::string log = Text(&read.dialog, IDC_LOG);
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

TEST(ReadDialog, ClosingDuringAContinuousReadEndsTheWorkerAndNamesTheLog)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "specimen missing";
    CScratchDir dir;
    fs::create_directory("Logs");
    {
        ReadDialog read;
        ASSERT_TRUE(read.reader.Ok());
        read.Start(true);
        ASSERT_TRUE(ServeUntil([&] { return Text(&read.dialog, IDC_LOG).find("Num. 0002;") != std::string::npos; }));
        read.dialog.done(0);
    }   // the dialog's destruction stops the worker and waits for it
    const std::vector<fs::path> logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].filename().string().find("L898902C3 ERIKSSON ANNAMARIA "), std::string::npos);
}

} // namespace
