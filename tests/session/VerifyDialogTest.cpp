// Document verification through the dialog: config.ini [Verify] turns it
// on, and the lines follow the read in the log pane.
#include "tests/support/ScratchDir.h"

#include "app/KovalenDlg.h"
#include "reader/ControlIds.h"
#include "session/ReadSession.h"
#include "tests/support/EacDataSets.h"
#include "tests/support/VReader.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;

namespace {

// Runs whole reads through CKovalenDlg against a virtual reader and checks the text of its log
// pane. ReadWithConfig writes the configuration, starts the reader, fills in the dialog, clicks
// the read button and returns the log once the worker has stopped. The tests differ in the
// configuration and data set they pass, and look for runs of consecutive lines in the result.
const fs::path SPECIMEN = fs::path(CVirtualReader::DataDir()) / "passport";

std::string ReadWithConfig(const std::string& config, const fs::path& set = SPECIMEN)
{
    // Written before the dialog is built, so that its settings are in place for the read. The path
    // is relative, so callers set up a scratch folder first.
    WriteWhole("config.ini", config);
    CVirtualReader reader{{"--card", "passport", "--data", set.string()}};
    if (!reader.Ok())
        return "no reader";
    CKovalenDlg dialog;
    {
        // The guard's block ends before the click, so the lock is not held while the read runs.
        std::lock_guard<std::mutex> guard(dialog.Shared().m_lock);
        dialog.Shared().m_strReader = reader.ReaderName();
    }
    // The widgets carry their control id in decimal as object name, which is how they are found
    // here.
    dialog.findChild<QComboBox*>(QString::number(IDC_MRZ))->setEditText("L898902C3674081221204159");
    dialog.findChild<QAbstractButton*>(QString::number(IDC_READ))->click();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The events have to be handled while waiting, as this thread is also the dialog's. After 60
    // seconds the loop gives up and the log is returned as far as it got.
    while (IsReadWorkerRunning(dialog) && std::chrono::steady_clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    // One more pass for events queued between the last pass and the worker's end; without it the
    // final lines could be absent from the log.
    QCoreApplication::processEvents();
    const std::string log = dialog.findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->toPlainText().toStdString();
    dialog.done(0);
    return log;
}

TEST(VerifyDialog, ConfigTurnsTheLinesOn)
{
    if (!fs::exists(SPECIMEN / "aa-key.pem"))
        FAIL() << "signed specimen missing (the build makes it: target kovalen-sim-data)";
    CScratchDir dir;
    fs::create_directory("Logs");
    const std::string csca = (fs::path(CVirtualReader::DataDir()) / "pki" / "csca.pem").string();

    const std::string on = ReadWithConfig("[Verify]\r\nEnable=1\r\nCscaPath=" + csca + "\r\n");
    // One string, so the order counts and nothing may stand between the lines, up to the cycle's
    // count line.
    const std::string lines = "hash DG1: match\nhash DG11: match\nhash DG2: match\nhash DG12: match\n"
                              "hash DG15: match\nsignature: valid\nchain: valid\nactive authentication: valid\n"
                              "mrz key: match\nverdict: genuine\nNum. 0001; Err 0000; Time:";
    EXPECT_NE(on.find("\nRead EF.SOD length:"), std::string::npos) << on;
    EXPECT_NE(on.find(lines), std::string::npos) << on;

    // CscaPath stays set, so that Enable alone makes the difference.
    const std::string off = ReadWithConfig("[Verify]\r\nEnable=0\r\nCscaPath=" + csca + "\r\n");
    EXPECT_EQ(off.find("verdict:"), std::string::npos) << off;
    // Shows that the read did take place: the text "no reader" holds no verdict either and would
    // pass the check above.
    EXPECT_NE(off.find("Num. 0001; Err 0000;"), std::string::npos) << off;
}

// [EAC] TerminalDir: chip and terminal authentication in the dialog's
// read, their lines among the verification lines of the log pane.
TEST(VerifyDialog, EacConfigAddsChipAndTerminalAuthentication)
{
    const fs::path set = EacDataSet("ecdh-aes256");
    if (!HaveEacData(set))
        FAIL() << EAC_DATA_MISSING;
    CScratchDir dir;
    fs::create_directory("Logs");
    const std::string log = ReadWithConfig("[Verify]\r\nEnable=1\r\nCscaPath=" + (set / "csca.pem").string() +
                                               "\r\n[EAC]\r\nTerminalDir=" + EacTerminalDir().string() +
                                               "\r\n",
                                           set);
    const std::string lines = "chain: valid\nchip authentication: valid\nterminal authentication: valid\nEF.DG3 ";
    EXPECT_NE(log.find(lines), std::string::npos) << log;
    EXPECT_NE(log.find("\nverdict: genuine\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists("DG4.bin"));
}

} // namespace
