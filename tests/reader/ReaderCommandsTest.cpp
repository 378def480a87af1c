// The reader commands against a scripted PC/SC service: the failure of each
// call at each step, the reader list, and the order of connection changes.
#include "tests/support/ScriptedPcsc.h"

#include "reader/Atr.h"
#include "reader/ControlIds.h"
#include "reader/DeviceInfo.h"
#include "reader/MemoryView.h"
#include "reader/ReaderSession.h"
#include "reader/RfParams.h"
#include "reader/SystemParams.h"

#include "crypto/Hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const LONG kNoCard = static_cast<LONG>(SCARD_E_NO_SMARTCARD);        // 0x8010000C
const LONG kNotTransacted = static_cast<LONG>(SCARD_E_NOT_TRANSACTED);  // 0x80100016
const LONG kProtoMismatch = static_cast<LONG>(SCARD_E_PROTO_MISMATCH);  // 0x8010000F

class ReaderCommands : public ::testing::Test {
protected:
    // Leaves Reader A as the current reader, then clears the recorded calls so that a test sees
    // only its own.
    void SetUp() override
    {
        ResetPcsc();
        // The length is given because the text has zero bytes inside: 8 + 1 + 8 + 1 + 1 = 19.
        // Without it the string would end after "Reader B".
        Pcsc().readers = std::string("Reader B\0Reader A\0\0", 19);
        EnumerateReaders(m_view);
        Pcsc().calls.clear();
    }
    // Gives back the card and the context that the test's commands left open in the view.
    void TearDown() override { ReleaseReaderSession(m_view); }

    // The hex of the commands sent, in order. The prefix "transmit " is 9 characters long, and
    // other calls such as connect are left out.
    std::vector<std::string> Transmitted() const
    {
        std::vector<std::string> sent;
        for (const std::string& call : Pcsc().calls)
            if (call.rfind("transmit ", 0) == 0)
                sent.push_back(call.substr(9));
        return sent;
    }

    CMemoryView m_view;
};

std::string HexOf(const std::vector<unsigned char>& bytes)
{
    return BytesToHex(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// The device information's log block as the values would write it.
std::string LoggedBlockOf(const DeviceInfoValues& values)
{
    // Values that are absent add nothing, and each one after the ATR brings its own line break in
    // front. A run that failed halfway therefore gives the same shortened block as the log.
    std::string block;
    if (values.atr)
        block += "SCardGetAttrib:" + HexOf(*values.atr);
    if (values.info)
        block += "\r\nInfor: " + HexOf(*values.info);
    if (values.cardType)
        block += "\r\n" + *values.cardType;
    if (values.ats)
        block += "\r\nATS: " + HexOf(*values.ats);
    return block;
}

// The return codes of the three service calls, the replies to the three commands, and what must be
// left afterwards: the log entries, the description text and the result.
struct DeviceInfoCase {
    const char* name;
    LONG connect;
    LONG getAttrib;
    LONG status;
    ScriptedReply info;
    ScriptedReply ats;
    ScriptedReply description;
    std::vector<std::string> log;
    const char* shown;   // text of 1004 afterwards
    ReaderResult result;
};

// The first reply bytes decide the card type in the log: 00 01 04 reads as MIFARE S50, A0 00 as a
// CPU card.
const ScriptedReply kS50Info{0, {0x00, 0x01, 0x04, 0x90, 0x00}};
const ScriptedReply kCpuInfo{0, {0xA0, 0x00, 0x90, 0x00}};
const ScriptedReply kAts{0, {0x05, 0x78, 0x90, 0x00}};
// The text ends at the zero byte, so "R1" is shown and the status word after it is not.
const ScriptedReply kDescription{0, {'R', '1', 0x00, 0x90, 0x00}};
const ScriptedReply kFails{kNotTransacted, {}};
const ScriptedReply kTextWithoutZero{0, {'A', 'B', 'C'}};
const ScriptedReply kTextStartingWithZero{0, {0x00, 'X', 0x90, 0x00}};
const ScriptedReply kEmpty{0, {}};
const LONG kUnsupported = static_cast<LONG>(SCARD_E_UNSUPPORTED_FEATURE);

// The codes a row does not expect to matter are often set to fail: the first row's status would
// spoil the result if it were asked. On an S50 no ATS command goes out, so the ATS line repeats
// the information reply, 0001049000. The empty reply does the same, which leaves "ATS: " blank
// although kAts is scripted.
const DeviceInfoCase kDeviceInfoCases[] = {
    {"attribute gives the ATR", 0, 0, kProtoMismatch, kS50Info, kAts, kDescription,
     {"SCardGetAttrib:3B80800101\r\nInfor: 0001049000\r\nISO14443-3A MIFARE S50\r\nATS: 0001049000"}, "R1",
     kReaderOk},
    {"status gives the ATR the driver lacks", 0, kUnsupported, 0, kCpuInfo, kAts, kDescription,
     {"SCardGetAttrib:3B80800101\r\nInfor: A0009000\r\nISO14443-4A CPU\r\nATS: 05789000"}, "R1", kReaderOk},
    {"connect fails", kNoCard, 0, 0, kS50Info, kAts, kDescription, {"SCardConnect Error 0x8010000C\r\n"},
     "before", kReaderNoConnection},
    {"attribute fails otherwise: no fallback", 0, kProtoMismatch, 0, kS50Info, kAts, kDescription,
     {"", "SCardTransmit Error 0x8010000F\r\n"}, "before", kReaderFailed},
    {"status fails too", 0, kUnsupported, kNotTransacted, kS50Info, kAts, kDescription,
     {"", "SCardTransmit Error 0x80100016\r\n"}, "before", kReaderFailed},
    {"card information fails", 0, 0, 0, kFails, kAts, kDescription,
     {"SCardGetAttrib:3B80800101", "SCardTransmit Error 0x80100016\r\n"}, "before", kReaderFailed},
    {"ATS fails", 0, 0, 0, kCpuInfo, kFails, kDescription,
     {"SCardGetAttrib:3B80800101\r\nInfor: A0009000\r\nISO14443-4A CPU", "SCardTransmit Error 0x80100016\r\n"},
     "before", kReaderFailed},
    {"description fails", 0, 0, 0, kS50Info, kAts, kFails,
     {"SCardGetAttrib:3B80800101\r\nInfor: 0001049000\r\nISO14443-3A MIFARE S50\r\nATS: 0001049000",
      "SCardTransmit Error 0x80100016\r\n"},
     "before", kReaderFailed},
    {"description without a zero byte is shown whole", 0, 0, 0, kS50Info, kAts, kTextWithoutZero,
     {"SCardGetAttrib:3B80800101\r\nInfor: 0001049000\r\nISO14443-3A MIFARE S50\r\nATS: 0001049000"}, "ABC",
     kReaderOk},
    {"description starting with a zero byte empties the text", 0, 0, 0, kS50Info, kAts, kTextStartingWithZero,
     {"SCardGetAttrib:3B80800101\r\nInfor: 0001049000\r\nISO14443-3A MIFARE S50\r\nATS: 0001049000"}, "",
     kReaderOk},
    {"empty information reply is of unknown type", 0, 0, 0, kEmpty, kAts, kDescription,
     {"SCardGetAttrib:3B80800101\r\nInfor: \r\nUNKNOW\r\nATS: "}, "R1", kReaderOk},
};

TEST_F(ReaderCommands, DeviceInformationReportsEachFailureWhereItHappens)
{
    // The rows share one view, so the log, the description and the script are set again for each.
    // The text "before" shows whether a failed run left the description alone.
    for (const DeviceInfoCase& c : kDeviceInfoCases) {
        SCOPED_TRACE(c.name);
        Pcsc().connect = c.connect;
        Pcsc().getAttrib = c.getAttrib;
        Pcsc().status = c.status;
        Pcsc().replies = {{"FFCA010000", c.info}, {"FFCA020000", c.ats}, {"FF00F10000", c.description}};
        m_view.ClearLog();
        m_view.SetItemText(IDC_READER_DESC, "before");
        DeviceInfoValues values;
        // A value from an earlier run must be gone afterwards, even when the connection fails and
        // nothing new is read.
        values.cardType = "left from before";
        EXPECT_EQ(RunDeviceInfo(m_view, &values), c.result);
        EXPECT_EQ(m_view.Log(), c.log);
        EXPECT_EQ(m_view.GetItemText(IDC_READER_DESC), c.shown);
        // The values the command line's JSON is built from say what the
        // log block says, and nothing where the log block has nothing.
        EXPECT_EQ(LoggedBlockOf(values), c.connect == 0 ? c.log.front() : std::string());
    }
}

TEST_F(ReaderCommands, MifareCardsGetNoAtsCommand)
{
    // No reply is scripted for FFCA020000, and the list of sent commands must go straight from the
    // information to the description.
    Pcsc().replies = {{"FFCA010000", kS50Info}, {"FF00F10000", kDescription}};
    RunDeviceInfo(m_view);
    EXPECT_EQ(Transmitted(), (std::vector<std::string>{"FFCA010000", "FF00F10000"}));
}

TEST_F(ReaderCommands, ParameterReadsEmptyTheirEditsAndStopAtATransmitFailure)
{
    Pcsc().replies = {{"FF00050000", kFails}, {"FF00051000", kFails}};
    // The first and last edit of the system block, and the same of the RF block, stand for the
    // rest. They must be empty afterwards although no reply came, while the chip text set below
    // them stays.
    for (int id : {IDC_SAM, IDC_SPEED, IDC_A_TXAMP, IDC_B_RXANA})
        m_view.SetItemText(id, "11");
    m_view.SetItemText(IDC_CHIP, "Chip");
    EXPECT_EQ(ReadSystemParams(m_view), kReaderFailed);
    EXPECT_EQ(ReadRfParams(m_view), kReaderFailed);
    EXPECT_EQ(m_view.Log(), (std::vector<std::string>{"SCardTransmit Error 0x80100016 \r\n",
                                                      "SCardTransmit Error 0x80100016 \r\n"}));
    for (int id : {IDC_SAM, IDC_SPEED, IDC_A_TXAMP, IDC_B_RXANA})
        EXPECT_EQ(m_view.GetItemText(id), "") << id;
    EXPECT_EQ(m_view.GetItemText(IDC_CHIP), "Chip");
}

// A reply shorter than the block shows only the bytes it has: the status
// word is not judged, and nothing beyond the reply is read.
TEST_F(ReaderCommands, ShortRepliesShowOnlyTheBytesReceived)
{
    // The edits take bytes by position whatever they mean: in 6A 81 byte 1 is 81 and lands in SAM,
    // while POLL would need byte 3 and stays empty.
    Pcsc().replies = {{"FF00050000", {0, {0x6A, 0x81}}}, {"FF00051000", {0, {}}}};
    m_view.SetItemText(IDC_CHIP, "Chip");
    EXPECT_EQ(ReadSystemParams(m_view), kReaderOk);
    EXPECT_EQ(ReadRfParams(m_view), kReaderOk);
    EXPECT_EQ(m_view.Log(), (std::vector<std::string>{"SUCCESS 6A81", "SUCCESS "}));
    EXPECT_EQ(m_view.GetItemText(IDC_SAM), "81");
    for (int id : {IDC_POLL, IDC_TYPES, IDC_SPEED, IDC_A_TXAMP, IDC_B_RXANA})
        EXPECT_EQ(m_view.GetItemText(id), "") << id;
    EXPECT_EQ(m_view.GetItemText(IDC_CHIP), "Chip") << "an empty reply has no register version";
}

TEST_F(ReaderCommands, ParameterWritesFailingToTransmitAreLoggedWithABlank)
{
    // The script answers only this exact command, so the failure also proves how the block is
    // built: 01, 0A, 03 and 50 go to bytes 1, 3, 5 and 6 of the eight after the header. The edit
    // keeps "0a" as it was typed.
    Pcsc().replies = {{"FF000501080001000A000350A8", kFails}};
    // The first entry spells out std::pair so that the type of the list can be deduced; the others
    // follow it.
    for (auto [id, text] : {std::pair{IDC_SAM, "01"}, {IDC_POLL, "0a"}, {IDC_TYPES, "03"}, {IDC_SPEED, "50"}})
        m_view.SetItemText(id, text);
    EXPECT_EQ(WriteSystemParams(m_view), kReaderFailed);
    EXPECT_EQ(m_view.Log(), std::vector<std::string>{"SCardTransmit Error 0x80100016 \r\n"});
    EXPECT_EQ(m_view.GetItemText(IDC_POLL), "0a");
}

// A write is taken only when the reply ends in 90 00; any other reply is
// the reader's refusal, logged as the dialog shows it.
TEST_F(ReaderCommands, ParameterWriteRepliesOtherThan9000AreRefusals)
{
    // The status word is the last two bytes of the reply: 01 90 01 gives 9001, not 0190. A reply
    // shorter than two bytes has none and counts as a refusal too. The log says SUCCESS in each
    // row, because it tells that the transmission worked and not that the reader agreed.
    struct {
        ScriptedReply reply;
        ReaderResult result;
        std::optional<unsigned> statusWord;
        const char* log;
    } const cases[] = {
        {{0, {0x90, 0x00}}, kReaderOk, 0x9000, "SUCCESS 9000"},
        {{0, {0x6A, 0x80}}, kReaderFailed, 0x6A80, "SUCCESS 6A80"},
        {{0, {0x01, 0x90, 0x01}}, kReaderFailed, 0x9001, "SUCCESS 019001"},
        {{0, {0x90}}, kReaderFailed, std::nullopt, "SUCCESS 90"},
        {{0, {}}, kReaderFailed, std::nullopt, "SUCCESS "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        m_view.ClearLog();
        Pcsc().replies = {{"FF000501080001000A000350A8", c.reply}};
        // The edits are filled again for each row, so that the command sent is the scripted one
        // whatever the row before did to them.
        for (auto [id, text] : {std::pair{IDC_SAM, "01"}, {IDC_POLL, "0A"}, {IDC_TYPES, "03"}, {IDC_SPEED, "50"}})
            m_view.SetItemText(id, text);
        std::optional<unsigned> statusWord;
        EXPECT_EQ(WriteSystemParams(m_view, &statusWord), c.result);
        EXPECT_EQ(statusWord, c.statusWord);
        EXPECT_EQ(m_view.Log(), std::vector<std::string>{c.log});
    }
}

TEST(ReaderList, IsSortedAndTheFirstReaderBecomesCurrent)
{
    ResetPcsc();
    Pcsc().readers = std::string("Reader B\0Reader A\0\0", 19);
    CMemoryView view;
    EnumerateReaders(view);
    EXPECT_EQ(view.ComboItems(IDC_READER_LIST), (std::vector<std::string>{"Reader A", "Reader B"}));
    EXPECT_EQ(view.ComboGetCurSel(IDC_READER_LIST), 0);
    EXPECT_EQ(view.Shared().m_strReader, "Reader A");
    // One listing with a fixed buffer of 1024 bytes; the service is not asked for the size first.
    EXPECT_EQ(Pcsc().calls, (std::vector<std::string>{"establish 0", "list 1024"}));
    EXPECT_TRUE(view.Log().empty());

    // Choosing a reader logs its name; the next connection uses it.
    view.ComboSetCurSel(IDC_READER_LIST, 1);
    SelectReader(view);
    EXPECT_EQ(view.Log(), std::vector<std::string>{"Reader B"});
    EXPECT_EQ(ConnectCard(view), SCARD_S_SUCCESS);
    EXPECT_EQ(Pcsc().calls.back(), "connect Reader B 2 2");   // shared, T=1 only
    ReleaseReaderSession(view);
}

// A failed listing empties the list but keeps the reader chosen earlier, and logs nothing.
TEST(ReaderList, AFailedListingLeavesTheListEmptyAndTheReaderAsItWas)
{
    struct Case {
        const char* name;
        LONG establish;
        LONG list;
        bool contextKept;
    };
    const Case cases[] = {
        {"no service", static_cast<LONG>(SCARD_E_NO_SERVICE), 0, false},
        {"no reader", 0, static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE), true},
        {"names beyond 1024 bytes", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPcsc();
        Pcsc().establish = c.establish;
        Pcsc().list = c.list;
        // 1102 bytes with the two closing zeros, more than the 1024 the listing has room for. In
        // the third row both calls are scripted to succeed, so the size alone makes it fail.
        Pcsc().readers = std::string(1100, 'R') + std::string(2, '\0');
        CMemoryView view;
        // An earlier reader and a stale list entry are put in first, as an empty view could not
        // show what is kept and what is cleared.
        view.Shared().m_strReader = "Earlier";
        view.ComboAddString(IDC_READER_LIST, "stale");
        EnumerateReaders(view);
        EXPECT_TRUE(view.ComboItems(IDC_READER_LIST).empty());
        EXPECT_EQ(view.Shared().m_strReader, "Earlier");
        // The context stays open once it was established, even if the listing fails after it; only
        // a failed establish leaves none.
        EXPECT_EQ(view.Shared().m_hContext != 0, c.contextKept);
        EXPECT_TRUE(view.Log().empty());
        ReleaseReaderSession(view);
    }
}

// Every new connection, a new listing and the close eject the card first;
// the context goes only after the card.
TEST(ReaderList, ConnectionChangesEjectTheCardFirst)
{
    ResetPcsc();
    Pcsc().readers = std::string("Reader A\0\0", 10);
    CMemoryView view;
    EnumerateReaders(view);
    // The handles are noted as they are given out, because the next connection or listing replaces
    // them in the view and the expected calls must name the old ones.
    const std::string firstContext = std::to_string(view.Shared().m_hContext);
    ConnectCard(view);
    const std::string firstCard = std::to_string(view.Shared().m_hCard);
    ConnectCard(view);
    const std::string secondCard = std::to_string(view.Shared().m_hCard);
    EnumerateReaders(view);
    const std::string secondContext = std::to_string(view.Shared().m_hContext);
    ConnectCard(view);
    const std::string thirdCard = std::to_string(view.Shared().m_hCard);
    ReleaseReaderSession(view);
    // Disposition 3 is SCARD_EJECT_CARD. The second listing ejects the second card, releases the
    // first context and only then establishes a new one; a card handle belongs to its context and
    // could not be used after the release.
    EXPECT_EQ(Pcsc().calls, (std::vector<std::string>{
                                "establish 0", "list 1024", "connect Reader A 2 2",
                                "disconnect " + firstCard + " 3", "connect Reader A 2 2",
                                "disconnect " + secondCard + " 3", "release " + firstContext, "establish 0",
                                "list 1024", "connect Reader A 2 2", "disconnect " + thirdCard + " 3",
                                "release " + secondContext}));
    // The handles are set back to 0, so nothing is left that could be released a second time.
    EXPECT_EQ(view.Shared().m_hCard, 0u);
    EXPECT_EQ(view.Shared().m_hContext, 0u);
}

TEST(Atr, ComesFromStatusOnlyWhenTheAttributeIsUnsupported)
{
    struct Case {
        LONG getAttrib;
        LONG expected;
        std::vector<std::string> calls;
    };
    // Success and a failure of another kind both end after the one call. Only the unsupported
    // attribute leads on to the status call, whose result then counts.
    const Case cases[] = {
        {SCARD_S_SUCCESS, SCARD_S_SUCCESS, {"getattrib"}},
        {kUnsupported, SCARD_S_SUCCESS, {"getattrib", "status"}},
        {kProtoMismatch, kProtoMismatch, {"getattrib"}},
    };
    for (const Case& c : cases) {
        ResetPcsc();
        Pcsc().getAttrib = c.getAttrib;
        unsigned char atr[kAtrCapacity] = {};
        // Goes in as the room in the buffer and comes back as the length of the ATR, so it has to
        // be set anew before each call.
        DWORD length = sizeof atr;
        EXPECT_EQ(ReadCardAtr(1, atr, &length), c.expected);
        EXPECT_EQ(Pcsc().calls, c.calls);
        // After a failure the buffer holds nothing to compare, so the bytes are looked at only
        // when the read succeeded.
        if (c.expected == SCARD_S_SUCCESS) {
            EXPECT_EQ(std::vector<unsigned char>(atr, atr + length), Pcsc().atr);
        }
    }
    // An ATR longer than the buffer is refused, not cut.
    ResetPcsc();
    // One byte more than the buffer takes, the smallest ATR that must be refused.
    Pcsc().atr.assign(kAtrCapacity + 1, 0x3B);
    unsigned char atr[kAtrCapacity];
    DWORD length = sizeof atr;
    EXPECT_NE(ReadCardAtr(1, atr, &length), SCARD_S_SUCCESS);
}

} // namespace
