// The reader commands through the dialog, against pcscd and the virtual
// reader: device information, system and RF parameters, refused fields,
// the chip name from config.ini, and a reader without a card.
#include "tests/app/DialogHelpers.h"
#include "tests/reader/ExchangeRecord.h"

#include "reader/ControlIds.h"
#include "tests/support/Hex.h"
#include "tests/support/VReader.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The commands as hex text, the form in which the exchange record is searched and compared.
const std::string kCardInfo = "FFCA010000";
const std::string kAts = "FFCA020000";
const std::string kDescription = "FF00F10000";

// A virtual reader whose exchanges are logged, and a dialog using it.
struct ReaderDialog {
    // The order of these members matters. The path must exist before the reader is started with
    // it, and the reader is started before the dialog is built. Destruction runs the other way, so
    // the dialog goes before the reader it uses.
    std::string log = NewExchangeLogPath();
    CVirtualReader reader;
    CKovalenDlg dialog;

    explicit ReaderDialog(std::vector<std::string> args)
        : reader(WithLog(std::move(args), log))
    {
        // Names this test's reader in the shared state directly, replacing whichever reader the
        // dialog took at start-up. The name is written under the lock that belongs to that state.
        std::lock_guard<std::mutex> guard(dialog.Shared().m_lock);
        dialog.Shared().m_strReader = reader.ReaderName();
    }
    ~ReaderDialog()
    {
        dialog.done(0);
        std::remove(log.c_str());
    }
    ExchangeRecord Record() const { return ReadExchangeRecord(log); }

    // Static because it runs in the constructor's initializer list, before the reader and dialog
    // members exist.
    static std::vector<std::string> WithLog(std::vector<std::string> args, const std::string& log)
    {
        args.insert(args.end(), {"--exchange-log", log});
        return args;
    }
};

// Gives expected texts written with plain LF the line ends that LogTextCrLf produces, so the two
// can be compared.
std::string CrLf(const std::string& lfText)
{
    std::string out;
    for (char c : lfText) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A card kind, the type line the dialog logs for it, and whether the ATS command is sent. Where it
// is not, the log's ATS line repeats the card information.
struct DeviceInfoCase {
    const char* card;
    const char* typeText;
    bool ats;
};

const DeviceInfoCase kDeviceInfoCases[] = {
    {"s50", "ISO14443-3A MIFARE S50", false},
    {"cpu", "ISO14443-4A CPU", true},
    {"idcard", "ISO14443-4B ID 二代证", true},
};

TEST(DialogReader, DeviceInformationForEachCardKind)
{
    for (const DeviceInfoCase& c : kDeviceInfoCases) {
        SCOPED_TRACE(c.card);
        // Each card kind gets its own reader, log file and dialog, so the recorded commands belong
        // to this case alone.
        ReaderDialog test({"--card", c.card, "--reader-desc", "测试读写器 R1"});
        ASSERT_TRUE(test.reader.Ok());
        Click(&test.dialog, IDC_DEVICE_INFO);

        const ExchangeRecord record = test.Record();
        // The whole command sequence is compared, in order: card information, ATS where the card
        // has one, then the reader's description. An additional command starting with FF would
        // fail the test too.
        std::vector<std::string> expectedCommands = {kCardInfo};
        if (c.ats)
            expectedCommands.push_back(kAts);
        expectedCommands.push_back(kDescription);
        ASSERT_EQ(record.CommandsStartingWith("FF"), expectedCommands);
        ASSERT_FALSE(record.atr.empty());
        // The expected log is put together from the answers the reader recorded, so the test
        // checks that the dialog shows what was received without fixing the card's data here.
        const std::string info = record.ResponseTo(kCardInfo);
        const std::string ats = c.ats ? record.ResponseTo(kAts) : info;
        EXPECT_EQ(LogTextCrLf(&test.dialog), "SCardGetAttrib:" + record.atr + "\r\nInfor: " + info + "\r\n" +
                                                 c.typeText + "\r\nATS: " + ats + "\r\n");
        EXPECT_EQ(TextOf(&test.dialog, IDC_READER_DESC), "测试读写器 R1");
        EXPECT_NE(test.dialog.Shared().m_hCard, 0u) << "the connection stays open";
    }
}

TEST(DialogReader, DroppingDownTheReaderListClosesTheConnectionAndListsAgain)
{
    ReaderDialog test({"--card", "s50"});
    ASSERT_TRUE(test.reader.Ok());
    CKovalenDlg& dialog = test.dialog;
    dialog.show();
    Click(&dialog, IDC_DEVICE_INFO);
    ASSERT_NE(dialog.Shared().m_hCard, 0u);
    QComboBox* readers = Find<QComboBox>(&dialog, IDC_READER_LIST);
    const int listed = readers->count();
    // Moves the selection to the last entry so that the return to entry 0 can be seen. A change
    // made by code does not emit activated(), the signal of a choice by the user.
    readers->setCurrentIndex(listed - 1);

    readers->showPopup();   // the list is rebuilt before it opens
    readers->hidePopup();
    // Only the card connection is closed; the context has to be valid afterwards, as listing the
    // readers needs it.
    EXPECT_EQ(dialog.Shared().m_hCard, 0u);
    EXPECT_NE(dialog.Shared().m_hContext, 0u);
    EXPECT_EQ(readers->count(), listed);
    EXPECT_EQ(readers->currentIndex(), 0);
    EXPECT_EQ(dialog.Shared().ReaderSnapshot().second, readers->itemText(0).toStdString());
}

TEST(DialogReader, AReaderWithoutACardRefusesTheConnection)
{
    ReaderDialog test({"--card", "s50"});   // holds the reader lock; slot 00 01 stays empty
    ASSERT_TRUE(test.reader.Ok());
    CKovalenDlg& dialog = test.dialog;
    QComboBox* readers = Find<QComboBox>(&dialog, IDC_READER_LIST);
    const int empty = readers->findText(QStringLiteral("Virtual PCD 00 01"));
    ASSERT_GE(empty, 0);
    readers->setCurrentIndex(empty);
    // setCurrentIndex() alone does not count as a choice by the user, so the signal is emitted by
    // hand. The dialog answers by logging the chosen name.
    emit readers->activated(empty);
    EXPECT_EQ(LogTextCrLf(&dialog), "Virtual PCD 00 01\r\n");

    dialog.ClearLog();
    // These values are there to be lost or kept: the two reads must empty their edits even though
    // they fail, while the description must survive.
    dialog.SetItemText(IDC_READER_DESC, "before");
    dialog.SetItemText(IDC_SAM, "01");
    dialog.SetItemText(IDC_A_TXAMP, "02");
    // The write comes last, when the SAM edit has already been emptied by the read. It still
    // reports the connection error and not a bad field, so the connection is tried before the
    // fields are checked.
    const int commands[] = {IDC_DEVICE_INFO, IDC_PARAM_READ, IDC_RF_READ, IDC_PARAM_WRITE};
    for (int id : commands)
        Click(&dialog, id);
    std::string expected;
    // One line per command. 0x8010000C is the PC/SC code for a reader with no card in it.
    for (std::size_t i = 0; i < std::size(commands); ++i)
        expected += "SCardConnect Error 0x8010000C\r\n";
    EXPECT_EQ(LogTextCrLf(&dialog), expected);
    EXPECT_EQ(TextOf(&dialog, IDC_READER_DESC), "before");
    EXPECT_EQ(TextOf(&dialog, IDC_SAM), "") << "a read empties its edits first";
    EXPECT_EQ(TextOf(&dialog, IDC_A_TXAMP), "");
    EXPECT_EQ(TextOf(&dialog, IDC_CHIP), "Chip");
    EXPECT_EQ(dialog.Shared().m_hCard, 0u);
    EXPECT_TRUE(test.Record().CommandsStartingWith("FF").empty());
}

// Reads the parameters, writes changed ones and reads them again, so both directions of the
// mapping between edits and bytes are checked against the reader's own store.
TEST(DialogReader, SystemParametersRoundTrip)
{
    ReaderDialog test({"--card", "cpu", "--sysparams", "0001000A000350A8"});
    ASSERT_TRUE(test.reader.Ok());
    CKovalenDlg& dialog = test.dialog;
    Click(&dialog, IDC_PARAM_READ);
    EXPECT_EQ(LogTextCrLf(&dialog), "SUCCESS 0001000A000350A89000\r\n");
    // The edits show bytes 1, 3, 5 and 6 of the eight, counted from 0: in 00 01 00 0A 00 03 50 A8
    // these are 01, 0A, 03 and 50.
    const int edits[] = {IDC_SAM, IDC_POLL, IDC_TYPES, IDC_SPEED};
    const char* const shown[] = {"01", "0A", "03", "50"};
    for (std::size_t i = 0; i < std::size(edits); ++i)
        EXPECT_EQ(TextOf(&dialog, edits[i]), shown[i]) << edits[i];

    const char* const typed[] = {"7f", "0b", "12", "a5"};
    for (std::size_t i = 0; i < std::size(edits); ++i)
        TypeInto(&dialog, edits[i], typed[i]);
    dialog.ClearLog();
    Click(&dialog, IDC_PARAM_WRITE);
    EXPECT_EQ(LogTextCrLf(&dialog), "SUCCESS 9000\r\n");
    // The typed 7f, 0b, 12 and a5 land in the same four places after the five header bytes. The
    // last byte has no edit and is sent as A8, the value that was read.
    EXPECT_EQ(test.Record().CommandsStartingWith("FF00050108"),
              std::vector<std::string>{"FF00050108007F000B0012A5A8"});
    EXPECT_EQ(TextOf(&dialog, IDC_SAM), "7f") << "the edits keep what was typed";

    Click(&dialog, IDC_PARAM_READ);
    // The edits now show upper case, which proves that they were filled from the answer and are
    // not just the typed text left standing.
    const char* const reread[] = {"7F", "0B", "12", "A5"};
    for (std::size_t i = 0; i < std::size(edits); ++i)
        EXPECT_EQ(TextOf(&dialog, edits[i]), reread[i]) << edits[i];
}

// Type A row then Type B row, by the dialog's columns.
const int kRfEdits[] = {1033, 1035, 1037, 1038, 1040, 1034, 1036, 1014, 1039, 1041};

TEST(DialogReader, RfRegistersRoundTrip)
{
    // An RF read also looks up the chip name in config.ini, so the test works in a scratch
    // directory. It is declared first and so outlives the dialog.
    CScratchDir scratch;
    ReaderDialog test({"--card", "s50", "--rfparams", "880000CF0F3F550A0000008F0F3F5538"});
    ASSERT_TRUE(test.reader.Ok());
    CKovalenDlg& dialog = test.dialog;
    Click(&dialog, IDC_RF_READ);
    EXPECT_EQ(LogTextCrLf(&dialog), "SUCCESS 880000CF0F3F550A0000008F0F3F55389000\r\n");
    // Of the sixteen bytes, counted from 0, bytes 3 to 7 are the Type A row (CF 0F 3F 55 0A) and
    // bytes 11 to 15 the Type B row (8F 0F 3F 55 38).
    const char* const shown[] = {"CF", "0F", "3F", "55", "0A", "8F", "0F", "3F", "55", "38"};
    for (std::size_t i = 0; i < std::size(kRfEdits); ++i)
        EXPECT_EQ(TextOf(&dialog, kRfEdits[i]), shown[i]) << kRfEdits[i];

    // The values 01 to 0A in the order the write checks them: register by
    // register, Type A before Type B.
    const int writeOrder[] = {1033, 1034, 1035, 1036, 1037, 1014, 1038, 1039, 1040, 1041};
    // Ten different values make a swap of any two fields visible. Type A edits get the odd numbers
    // and Type B edits the even ones, so the command must carry 01 03 05 07 09 in the first half
    // and 02 04 06 08 0A in the second, each after three zero bytes.
    for (int i = 0; i < 10; ++i)
        TypeInto(&dialog, writeOrder[i], QString::fromStdString(ToHex(Bytes{static_cast<unsigned char>(i + 1)})));
    dialog.ClearLog();
    Click(&dialog, IDC_RF_WRITE);
    EXPECT_EQ(LogTextCrLf(&dialog), "SUCCESS 9000\r\n");
    EXPECT_EQ(test.Record().CommandsStartingWith("FF00051110"),
              std::vector<std::string>{"FF000511100000000103050709000000020406080A"});

    Click(&dialog, IDC_RF_READ);
    // The same values listed in the order of kRfEdits, the whole Type A row before the Type B row.
    const char* const reread[] = {"01", "03", "05", "07", "09", "02", "04", "06", "08", "0A"};
    for (std::size_t i = 0; i < std::size(kRfEdits); ++i)
        EXPECT_EQ(TextOf(&dialog, kRfEdits[i]), reread[i]) << kRfEdits[i];
}

// A field, a text it must refuse, and the message that names it. The messages end in LF, and the
// log adds a line end of its own, so an empty line follows each.
struct RefusedCase {
    int id;
    const char* bad;
    const char* message;
};

// Each field refused alone, with every kind of bad text in turn.
const RefusedCase kRefusedCases[] = {
    {IDC_SAM, "", "SAM在线 Error!\n"},
    {IDC_POLL, "5", "寻卡间隔 Error!\n"},
    {IDC_TYPES, "G1", "支持类型 Error!\n"},
    {IDC_SPEED, "0x", "速度限制 Error!\n"},
    {IDC_A_TXAMP, "-1", "Type A TxAmp 29 Error!\n"},
    {IDC_B_TXAMP, "", "Type B TxAmp 29 Error!\n"},
    {IDC_A_TXCON, "5", "Type A TxCon 2A Error!\n"},
    {IDC_B_TXCON, "G1", "Type B TxCon 2A Error!\n"},
    {IDC_A_TXI, "0x", "Type A TxI 2B Error!\n"},
    {IDC_B_TXI, " ", "Type B TxI 2B Error!\n"},
    {IDC_A_RXTHRESHOLD, "", "Type A RxThreshold Error!\n"},
    {IDC_B_RXTHRESHOLD, "5", "Type B RxThreshold Error!\n"},
    {IDC_A_RXANA, "G1", "Type A RxAna Error!\n"},
    {IDC_B_RXANA, "0x", "Type B RxAna Error!\n"},
};

// Tells which of the two write buttons covers a field; the fields not listed belong to the RF
// write.
bool IsSystemParam(int id)
{
    return id == IDC_SAM || id == IDC_POLL || id == IDC_TYPES || id == IDC_SPEED;
}

TEST(DialogReader, AWriteWithABadFieldSendsNothingAndNamesTheFirstOne)
{
    ReaderDialog test({"--card", "s50"});
    ASSERT_TRUE(test.reader.Ok());
    CKovalenDlg& dialog = test.dialog;
    const int allEdits[] = {1026, 1025, 1021, 1022, 1033, 1034, 1035, 1036, 1037, 1014, 1038, 1039, 1040, 1041};
    for (const RefusedCase& c : kRefusedCases) {
        // Resetting all edits to the valid "00" leaves the field under test as the only bad one,
        // and removes the bad text of the case before.
        for (int id : allEdits)
            TypeInto(&dialog, id, "00");
        TypeInto(&dialog, c.id, QString::fromUtf8(c.bad));
        dialog.ClearLog();
        Click(&dialog, IsSystemParam(c.id) ? IDC_PARAM_WRITE : IDC_RF_WRITE);
        EXPECT_EQ(LogTextCrLf(&dialog), CrLf(c.message) + "\r\n") << c.id;
    }

    // Several bad fields: only the first in checking order is named.
    for (int id : allEdits)
        TypeInto(&dialog, id, "");
    dialog.ClearLog();
    Click(&dialog, IDC_PARAM_WRITE);
    Click(&dialog, IDC_RF_WRITE);
    EXPECT_EQ(LogTextCrLf(&dialog), "SAM在线 Error!\r\n\r\nType A TxAmp 29 Error!\r\n\r\n");

    // Read once after all the writes, so the two checks cover every refused case above.
    const ExchangeRecord record = test.Record();
    EXPECT_TRUE(record.CommandsStartingWith("FF00050108").empty());
    EXPECT_TRUE(record.CommandsStartingWith("FF00051110").empty());
}

// The contents of config.ini, the register bytes the reader returns, and the line the chip label
// must show.
struct ChipCase {
    const char* config;   // nullptr: no config.ini
    const char* rfParams;
    const char* chipLine;
};

// The first register byte, as two hex digits, is the key looked up in [RFChip]. The first three
// characters of the value are dropped: "v1 FM17550" shows FM17550, "xyzRC523 rev B" shows RC523
// rev B, and "abc" leaves an empty name. A missing key, a key in another section and a missing
// file all give the unknown-chip text.
const ChipCase kChipCases[] = {
    {"[RFChip]\r\n88=v1 FM17550\r\n", "880000CF0F3F550A0000008F0F3F5538", "RegVer 88 FM17550"},
    {"[RFChip]\r\n5A=xyzRC523 rev B\r\n88=v1 FM17550\r\n", "5A0000CF0F3F550A0000008F0F3F5538",
     "RegVer 5A RC523 rev B"},
    {"[RFChip]\r\n88=abc\r\n", "880000CF0F3F550A0000008F0F3F5538", "RegVer 88 "},
    {"[RFChip]\r\n89=v1 Other\r\n", "880000CF0F3F550A0000008F0F3F5538", "RegVer 88 Unknow Chip"},
    {"[ScriptPath]\r\n88=v1 Wrong section\r\n", "880000CF0F3F550A0000008F0F3F5538", "RegVer 88 Unknow Chip"},
    {nullptr, "070000CF0F3F550A0000008F0F3F5538", "RegVer 07 Unknow Chip"},
};

TEST(DialogReader, RfReadNamesTheChipFromConfigIni)
{
    for (const ChipCase& c : kChipCases) {
        SCOPED_TRACE(c.chipLine);
        // A new directory for each case keeps an earlier config.ini from being found, which
        // matters most for the case that must run without one. It has to exist before the file is
        // written by its relative name.
        CScratchDir scratch;
        if (c.config)
            std::ofstream("config.ini", std::ios::binary) << c.config;
        ReaderDialog test({"--card", "s50", "--rfparams", c.rfParams});
        ASSERT_TRUE(test.reader.Ok());
        Click(&test.dialog, IDC_RF_READ);
        EXPECT_EQ(TextOf(&test.dialog, IDC_CHIP), c.chipLine);
        EXPECT_EQ(LogTextCrLf(&test.dialog), std::string("SUCCESS ") + c.rfParams + "9000\r\n")
            << "the chip line is not logged";
    }
}

} // namespace
