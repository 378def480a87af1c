// pcscd stopped and started again under the dialog. Every PC/SC call of
// this process reaches a pcscd of the test's own (PCSCLITE_CSOCK_NAME is
// set before the first call), so the machine's pcscd is never touched.
#include "tests/support/ChildProcess.h"
#include "tests/app/DialogHelpers.h"
#include "tests/session/ReadTraces.h"
#include "tests/support/PrivatePcscd.h"

#include "reader/ControlIds.h"
#include "session/ReadSession.h"
#include "tests/support/VReader.h"

#include <PCSC/winscard.h>

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>

namespace fs = std::filesystem;

namespace {

const fs::path SPECIMEN = fs::path(CVirtualReader::DataDir()) / "passport";
constexpr const char* kReader = "Virtual PCD 00 00";

// The one service of this process, started before its first PC/SC call.
CPrivatePcscd& Service()
{
    static CPrivatePcscd pcscd;
    static const bool started = [] {
        setenv("PCSCLITE_CSOCK_NAME", pcscd.SocketPath().c_str(), 1);
        return pcscd.Start();
    }();
    EXPECT_TRUE(started) << "no private pcscd";
    return pcscd;
}

// True once the service reports a card on the reader (a context of its own
// each time, so a restart is no concern here).
bool CardPresent()
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCARD_READERSTATE state{};
    state.szReader = kReader;
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const bool present = SCardGetStatusChange(context, 0, &state, 1) == SCARD_S_SUCCESS &&
                         (state.dwEventState & SCARD_STATE_PRESENT) != 0;
    SCardReleaseContext(context);
    return present;
}

struct RestartDialog {
    CScratchDir dir;
    CPrivatePcscd& pcscd = Service();
    std::optional<CChild> card{std::in_place, CVirtualReader::Executable(),
                               std::vector<std::string>{"--port", std::to_string(pcscd.Port()), "--card",
                                                        "passport", "--data", SPECIMEN.string()}};

    // The next test starts on an empty slot, not on this card's last state.
    ~RestartDialog()
    {
        card.reset();
        ServeUntil([] { return !CardPresent(); });
    }
};

// The window's context dies with the service: the next command after the
// service is back establishes a new one and connects.
TEST(DialogRestart, CommandsConnectAgainOnceTheServiceIsBack)
{
    RestartDialog test;
    ASSERT_TRUE(ServeUntil(CardPresent));
    CKovalenDlg dialog;
    Click(&dialog, IDC_DEVICE_INFO);
    ASSERT_EQ(Count(LogText(&dialog), "Infor: "), 1) << LogText(&dialog);

    test.pcscd.Stop();
    Click(&dialog, IDC_DEVICE_INFO);
    EXPECT_EQ(Count(LogText(&dialog), "SCardConnect Error 0x"), 1) << LogText(&dialog);

    ASSERT_TRUE(test.pcscd.Start());
    ASSERT_TRUE(ServeUntil(CardPresent));
    Click(&dialog, IDC_DEVICE_INFO);
    EXPECT_EQ(Count(LogText(&dialog), "Infor: "), 2) << LogText(&dialog);
    dialog.done(0);
}

// A continuous read goes on while the service is away and reads again once
// it is back; at most the cycle the stop cut counts as an error.
TEST(DialogRestart, ContinuousReadGoesOnThroughARestart)
{
    RestartDialog test;
    fs::create_directory("Logs");
    ASSERT_TRUE(ServeUntil(CardPresent));
    CKovalenDlg dialog;
    Find<QCheckBox>(&dialog, IDC_CONTINUOUS)->setChecked(true);
    Find<QComboBox>(&dialog, IDC_MRZ)->setEditText(QString::fromStdString(ReadWhole(SPECIMEN / "MRZ.txt").substr(0, 24)));
    Click(&dialog, IDC_READ);
    ASSERT_TRUE(ServeUntil([&] { return Statistics(LogText(&dialog)).size() >= 2; }));

    test.pcscd.Stop();
    const std::size_t stoppedAt = LogText(&dialog).size();
    const std::size_t cyclesBefore = Statistics(LogText(&dialog)).size();
    ASSERT_TRUE(ServeUntil([&] { return Count(LogText(&dialog).substr(stoppedAt), "请放卡 0x") >= 3; }));
    ASSERT_TRUE(test.pcscd.Start());
    ASSERT_TRUE(ServeUntil([&] { return Statistics(LogText(&dialog)).size() >= cyclesBefore + 3; }));
    dialog.done(0);

    const auto lines = Statistics(LogText(&dialog));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].first, static_cast<int>(i) + 1);
    EXPECT_LE(lines.back().second, 1) << LogText(&dialog);
    EXPECT_EQ(lines.back().second, lines[lines.size() - 2].second) << LogText(&dialog);
}

} // namespace
