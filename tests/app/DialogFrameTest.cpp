// The frame of the main dialog: start-up state, keys, edits, labels, combo
// semantics and the start-up screenshot.
#include "tests/app/DialogHelpers.h"

#include "reader/ControlIds.h"
#include "tests/support/VReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The control numbers of the edits that hold at most two characters.
const int kParameterEdits[] = {1026, 1025, 1021, 1022, 1033, 1034, 1035, 1036, 1037, 1014, 1038, 1039, 1040, 1041};

// Visibility can only be tested after show(), because a child of a hidden dialog never counts as
// visible. The loop over the push buttons compares isDefault() with the name 1002 for each one, so
// it fails both when 1002 is not the default and when another button is default as well.
TEST(DialogFrame, StartsWithTheTitleTheDefaultButtonAndHiddenControls)
{
    CKovalenDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Kovalen V1.0.04");
    for (int id : {IDC_TEST, IDC_CARD_INFO, IDC_TAB})
        EXPECT_FALSE(Find<QWidget>(&dialog, id)->isVisible()) << id;
    for (int id : {IDC_DEVICE_INFO, IDC_LOG, IDC_PICTURE, IDC_READ, IDC_CHIP, IDC_HELP_RXANA})
        EXPECT_TRUE(Find<QWidget>(&dialog, id)->isVisible()) << id;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        EXPECT_EQ(button->isDefault(), button->objectName() == "1002") << button->objectName().toStdString();
    EXPECT_EQ(TextOf(&dialog, IDC_CHIP), "Chip");
    EXPECT_EQ(TextOf(&dialog, IDC_READ), "读取");
    EXPECT_FALSE(dialog.IsItemChecked(IDC_CONTINUOUS));
    EXPECT_EQ(LogText(&dialog), "");
    EXPECT_FALSE(Find<QComboBox>(&dialog, IDC_READER_LIST)->isEditable());
    EXPECT_TRUE(Find<QComboBox>(&dialog, IDC_MRZ)->isEditable());
    EXPECT_TRUE(Find<QComboBox>(&dialog, IDC_SCRIPT)->isEditable());
    dialog.done(0);
}

// grab() renders the dialog into a pixmap itself, so the colour is read from the dialog's own
// painting and not from whatever the screen shows.
TEST(DialogFrame, BackgroundIsTheLightColour)
{
    CKovalenDlg dialog;
    dialog.show();
    const QImage image = dialog.grab().toImage();
    // A point between the picture and the log pane, left of everything else.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(245, 250, 255));
    dialog.done(0);
}

TEST(DialogFrame, ParameterEditsRefuseAThirdCharacter)
{
    CKovalenDlg dialog;
    dialog.show();
    for (int id : kParameterEdits) {
        QLineEdit* edit = Find<QLineEdit>(&dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        // The characters arrive as single key events: "1" and "a" are taken, and "2" finds the
        // edit full, which leaves "1a".
        QTest::keyClicks(edit, "1a2");
        EXPECT_EQ(edit->text().toStdString(), "1a") << id;
    }
    dialog.done(0);
}

// Enter with the focus anywhere but on a push button runs 1002; a push
// button with the focus takes Enter itself.
TEST(DialogFrame, EnterRunsTheDefaultButtonUnlessAPushButtonHasTheFocus)
{
    CVirtualReader reader({"--card", "s50"});   // 1002 talks to a card of this test
    ASSERT_TRUE(reader.Ok());
    CKovalenDlg dialog;
    dialog.show();
    // Without an active window the application has no focus widget, and the focus changes below
    // would not show in focusWidget().
    QApplication::setActiveWindow(&dialog);
    QSignalSpy deviceInfo(Find<QPushButton>(&dialog, IDC_DEVICE_INFO), &QPushButton::clicked);
    QSignalSpy clear(Find<QPushButton>(&dialog, IDC_CLEAR), &QPushButton::clicked);
    const int focusTargets[] = {IDC_SAM, IDC_LOG, IDC_DOCUMENT, IDC_MRZ, IDC_SCRIPT, IDC_READER_LIST, IDC_CONTINUOUS};
    int expected = 0;
    for (int id : focusTargets) {
        QWidget* target = Find<QWidget>(&dialog, id);
        target->setFocus();
        // The focus may sit on another widget than the one asked, such as the line edit inside an
        // editable combo, so the key goes to the widget that really has it. The target itself is
        // used when the application reports none.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : target;
        QTest::keyClick(focused, Qt::Key_Return);
        // The count has to grow by exactly one per target, so a key press that runs the button
        // twice fails as well as one that is swallowed.
        EXPECT_EQ(deviceInfo.count(), ++expected) << "focus on " << id;
    }
    // Enter in this multi-line edit must run the button without also leaving a line break in the
    // text.
    EXPECT_EQ(Find<QPlainTextEdit>(&dialog, IDC_DOCUMENT)->toPlainText(), "");

    Find<QPushButton>(&dialog, IDC_CLEAR)->setFocus();
    QTest::keyClick(Find<QPushButton>(&dialog, IDC_CLEAR), Qt::Key_Return);
    EXPECT_EQ(clear.count(), 1);
    // The Clear button took the key for itself, so the default button's count stays where the loop
    // left it.
    EXPECT_EQ(deviceInfo.count(), expected);
    dialog.done(0);
}

// No done() is needed at the end, since Escape has already closed the dialog through rejection.
TEST(DialogFrame, EscapeClosesTheDialog)
{
    CKovalenDlg dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A label's control number and the exact text, with CR LF line ends, that one click on it has to
// log.
struct HelpCase {
    int id;
    const char* logged;   // nullptr: the label does not react
};

const HelpCase kHelpCases[] = {
    {IDC_HELP_SPEED,
     "\r\nbit7-4 Type B Rate, bit3-0 Type A Rate;\r\nF = 848bps, A = 424bps, 5 = 212bps, 0 = 106bps;\r\n"},
    {IDC_HELP_TXAMP,
     "TxAmp:\r\nbit7-6: reduce amplitude; 00 -100mV, 40 -250mV, 80 -500mV, C0 -1000mV;\r\n"
     "bit4-0: Type A 无效, Type B rang 8% - 14%\r\n"
     "0x08: 8.1%  0x09: 8.7%  0x0A: 9.3%  0x0B: 9.9%  0x0C: 10.5% 0x0D: 11.1%\r\n"
     "0x0E: 11.7% 0x0F: 12.4% 0x10: 13.0% 0x11: 13.6% 0x12: 14.3% 0x13: 14.9%\r\n"},
    {IDC_HELP_TXCON, "TxCon: \r\nbit7-4: OvershootT2; bit3: Cwmax; bit2: TxInv; bit1-0: TxSel\r\n"},
    {IDC_HELP_TXI, "TxI: \r\nbit7-4: OvershootT1; bit3-0: tx_set_iLoad;\r\n"},
    {IDC_HELP_RXTHRESHOLD, "RxThreshold: \r\nbit7-4: MinLevel; bit3-0: MinLevelP;\r\n"},
    {IDC_HELP_RXANA,
     "RxAna:\r\n    gain hpcf      gain hpcf      gain hpcf      gain hpcf\r\n"
     "0x00: 35 2.6   0x01: 43 2.6   0x02: 51 2.3   0x03: 60 2.3\r\n"
     "0x04: 34 2.6   0x05: 42 2.6   0x06: 50 2.3   0x07: 59 2.3\r\n"
     "0x08: 33 2.7   0x09: 41 2.7   0x0A: 49 2.4   0x0B: 58 2.5\r\n"
     "0x0C: 30 3.1   0x0D: 39 3.0   0x0E: 41 2.7   0x0F: 55 2.6\r\n"},
    {IDC_CHIP, nullptr},
    {IDC_UNUSED_STATIC, nullptr},
    {IDC_READER_DESC, nullptr},
};

TEST(DialogFrame, ClickableLabelsLogTheirHelpTexts)
{
    CKovalenDlg dialog;
    dialog.show();
    for (const HelpCase& c : kHelpCases) {
        // Emptying the pane first makes the comparison cover this label alone; for a label that
        // does not react, the pane has to stay empty.
        dialog.ClearLog();
        QLabel* label = Find<QLabel>(&dialog, c.id);
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        EXPECT_EQ(LogTextCrLf(&dialog), c.logged ? c.logged : "") << c.id;
    }
    dialog.done(0);
}

// The events are built by hand to give the exact sequence of a double-click. It holds two presses
// and two releases, yet the help text may appear only once.
TEST(DialogFrame, DoubleClickOnAHelpLabelLogsItsTextOnce)
{
    CKovalenDlg dialog;
    dialog.show();
    QLabel* label = Find<QLabel>(&dialog, IDC_HELP_TXI);
    const QPointF centre = label->rect().center();
    const QPointF global = label->mapToGlobal(centre);
    // A double-click arrives as press, release, double-click, release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The last but one argument of the event is the set of buttons held down: the left one
        // during a press or double-click, none once it is released.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, centre, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        // sendEvent delivers synchronously, so the label has handled all four events before the
        // log is compared.
        QCoreApplication::sendEvent(label, &event);
    }
    EXPECT_EQ(LogTextCrLf(&dialog), "TxI: \r\nbit7-4: OvershootT1; bit3-0: tx_set_iLoad;\r\n");
    dialog.done(0);
}

// The pane is compared through LogTextCrLf, which puts a CR before each LF. "after" is passed
// without a line end and comes back as "after" plus CR LF, so AppendLog ends the line itself, and
// the text cleared before it leaves nothing in front.
TEST(DialogFrame, TestButtonShowsTheLineEndRuleAndClearEmptiesThePane)
{
    CKovalenDlg dialog;
    Click(&dialog, IDC_TEST);
    EXPECT_EQ(LogTextCrLf(&dialog), "你看看行不行\r\n得到反馈\r\n你看看行不行\r\n");
    Click(&dialog, IDC_CLEAR);
    EXPECT_EQ(LogText(&dialog), "");
    dialog.AppendLog("after");
    EXPECT_EQ(LogTextCrLf(&dialog), "after\r\n");
    dialog.done(0);
}

TEST(DialogFrame, ReaderListIsSortedWithTheFirstReaderCurrent)
{
    CKovalenDlg dialog;
    QComboBox* readers = Find<QComboBox>(&dialog, IDC_READER_LIST);
    // With fewer than two entries the loop below would compare nothing and the order would go
    // untested.
    ASSERT_GE(readers->count(), 2) << "pcscd with the vpcd slots is needed";
    for (int i = 1; i < readers->count(); ++i)
        EXPECT_LE(QString::compare(readers->itemText(i - 1), readers->itemText(i), Qt::CaseInsensitive), 0);
    EXPECT_EQ(readers->currentIndex(), 0);
    // The shared state must already name the first reader, though nobody has picked it from the
    // list.
    EXPECT_EQ(dialog.Shared().ReaderSnapshot().second, readers->itemText(0).toStdString());
    EXPECT_NE(dialog.Shared().m_hContext, 0u);

    // Entries added later keep the order too; other combos keep insertion order.
    dialog.ComboResetContent(IDC_READER_LIST);
    dialog.ComboResetContent(IDC_MRZ);
    // The names tell the orders apart: by character code "C" would come before "a", while the list
    // that ignores case gives a, b, C. The second combo has to return them as they were added.
    for (const char* name : {"b", "C", "a"}) {
        dialog.ComboAddString(IDC_READER_LIST, name);
        dialog.ComboAddString(IDC_MRZ, name);
    }
    const char* const sorted[] = {"a", "b", "C"};
    const char* const inserted[] = {"b", "C", "a"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.ComboGetLBText(IDC_READER_LIST, i), sorted[i]);
        EXPECT_EQ(dialog.ComboGetLBText(IDC_MRZ, i), inserted[i]);
    }
    dialog.done(0);
}

TEST(DialogFrame, ComboSelectStringMatchesPrefixesAndWrapsRound)
{
    CKovalenDlg dialog;
    for (const char* item : {"Open New Files", "a.cos", "B.cos", "ab.cos"})
        dialog.ComboAddString(IDC_SCRIPT, item);
    struct Case {
        int startAfter;
        const char* prefix;
        int found;
    };
    // The search begins at the entry after startAfter, ignores case and wraps round. From 1, "a"
    // finds "ab.cos" at 3; from 3 it passes the end and finds "a.cos" at 1. From 0, "open" comes
    // back to entry 0 itself, so the starting entry is tried last, and -1 begins with the first
    // entry.
    const Case cases[] = {{0, "b", 2}, {0, "A", 1}, {1, "a", 3}, {3, "a", 1}, {0, "open", 0}, {-1, "O", 0}, {0, "zz", -1}};
    for (const Case& c : cases) {
        // Selecting entry 2 beforehand shows that a failed search, the "zz" case, returns -1 but
        // leaves the selection alone.
        dialog.ComboSetCurSel(IDC_SCRIPT, 2);
        EXPECT_EQ(dialog.ComboSelectString(IDC_SCRIPT, c.startAfter, c.prefix), c.found) << c.prefix;
        EXPECT_EQ(dialog.ComboGetCurSel(IDC_SCRIPT), c.found < 0 ? 2 : c.found) << c.prefix;
    }
    // The combo has four entries, so index 9 is out of range: it removes the selection and empties
    // the text.
    dialog.ComboSetCurSel(IDC_SCRIPT, 9);
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_SCRIPT), -1);
    EXPECT_EQ(dialog.GetItemText(IDC_SCRIPT), "");
    dialog.done(0);
}

// The picture is kept for viewing and compared with nothing; the test fails only if it cannot be
// saved. An existing folder is no error for create_directories, so repeated runs overwrite the
// same file.
TEST(DialogFrame, ScreenshotAtStartUp)
{
    CKovalenDlg dialog;
    dialog.show();
    const std::filesystem::path folder = std::filesystem::path(KOVALEN_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(folder);
    const QString file = QString::fromStdString((folder / "dialog.png").string());
    EXPECT_TRUE(dialog.grab().save(file, "PNG"));
    dialog.done(0);
}

} // namespace
