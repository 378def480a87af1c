/*
 * Collects the ATR, the information reply and, for some card types, the ATS into one report, then
 * puts the reader's description into its static. Each step runs only when the calls before it
 * succeeded. The transmits share one reply buffer, so each answer is copied into the report and
 * the values before the next call overwrites it.
 */
#include "reader/DeviceInfo.h"

#include "reader/Atr.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"
#include "reader/ReaderSession.h"

#include "crypto/Hex.h"
#include "platform/TextCodec.h"

#include <cstring>
#include <string>

namespace {

const unsigned char kCardInfoCommand[] = {0xFF, 0xCA, 0x01, 0x00, 0x00};
const unsigned char kAtsCommand[] = {0xFF, 0xCA, 0x02, 0x00, 0x00};
const unsigned char kDescriptionCommand[] = {0xFF, 0x00, 0xF1, 0x00, 0x00};

struct CardTypeEntry {
    unsigned code;
    CardType type;
};

const CardTypeEntry kCardTypes[] = {
    {0x0001, {"\r\nISO14443-3A MIFARE S50", false}},
    {0x0002, {"\r\nISO14443-3A MIFARE S70", false}},
    {0x0003, {"\r\nISO14443-3A MIFARE Utralight", false}},
    {0xA000, {"\r\nISO14443-4A CPU", true}},
    {0xB000, {"\r\nISO14443-4B CPU", true}},
    {0xB100, {"\r\nISO14443-4B ID 二代证", true}},
};
const CardType kUnknownCard = {"\r\nUNKNOW", false};

// A failed call after connecting: what the report holds so far, then the
// error line with the failing call's code.
ReaderResult ReportFailure(CKovalenView& view, const std::string& report, LONG rc)
{
    view.AppendLog(report.c_str());
    view.AppendLog(FormatText("SCardTransmit Error 0x%X\r\n", static_cast<unsigned>(rc)).c_str());
    return kReaderFailed;
}

// The description reply read as text up to its first zero byte, never
// beyond what was received.
std::string DescriptionText(const unsigned char* reply, DWORD length)
{
    const auto* text = reinterpret_cast<const char*>(reply);
    // strnlen stops at length, as the reply need not contain a zero byte.
    return DecodeInputText(std::string(text, strnlen(text, length)));
}

} // namespace

CardType ClassifyCardInfo(const unsigned char* reply, unsigned long length)
{
    if (length < 2)
        return kUnknownCard;
    // A0 00 gives A000, the ISO14443-4A entry. A reply that is only a status word, such as 6A 81,
    // is looked up the same way and ends as unknown.
    const unsigned code = (static_cast<unsigned>(reply[0]) << 8) | reply[1];
    for (const CardTypeEntry& entry : kCardTypes)
        if (entry.code == code)
            return entry.type;
    return kUnknownCard;
}

ReaderResult RunDeviceInfo(CKovalenView& view, DeviceInfoValues* values)
{
    DeviceInfoValues unused;
    DeviceInfoValues& read = values ? *values : unused;
    // Clears what an earlier run left, so a member that is set belongs to this run even when a
    // later call fails.
    read = DeviceInfoValues();
    if (ConnectCard(view) != SCARD_S_SUCCESS)
        return kReaderNoConnection;
    const SCARDHANDLE card = view.Shared().m_hCard;
    std::string report;

    unsigned char atr[kAtrCapacity];
    DWORD atrLength = sizeof atr;
    LONG rc = ReadCardAtr(card, atr, &atrLength);
    if (rc != SCARD_S_SUCCESS)
        return ReportFailure(view, report, rc);
    read.atr.emplace(atr, atr + atrLength);
    report = "SCardGetAttrib:" + BytesToHex(atr, atrLength);

    unsigned char reply[kReplyCapacity];
    // Room in the buffer on entry, bytes received on return. It is set back to the full size
    // before each further transmit, or the last reply's length would limit the next one.
    DWORD replyLength = sizeof reply;
    rc = ReaderTransmit(card, kCardInfoCommand, sizeof kCardInfoCommand, reply, &replyLength);
    if (rc != SCARD_S_SUCCESS)
        return ReportFailure(view, report, rc);
    read.info.emplace(reply, reply + replyLength);
    report += "\r\nInfor: " + BytesToHex(reply, replyLength);

    const CardType type = ClassifyCardInfo(reply, replyLength);
    // Relies on every type text starting with CR LF, kUnknownCard's included.
    read.cardType = std::string(type.text).substr(2);   // without its leading CR LF
    report += type.text;
    if (type.wantsAts) {
        replyLength = sizeof reply;
        rc = ReaderTransmit(card, kAtsCommand, sizeof kAtsCommand, reply, &replyLength);
        if (rc != SCARD_S_SUCCESS)
            return ReportFailure(view, report, rc);
    }
    // When the block above is skipped, reply and replyLength are still those of the information
    // command.
    read.ats.emplace(reply, reply + replyLength);
    report += "\r\nATS: " + BytesToHex(reply, replyLength);
    // Logged before the description is asked for, so a failure there leaves the block in the log.
    // The branch below therefore writes the error line alone: ReportFailure would log the block a
    // second time.
    view.AppendLog(report.c_str());

    replyLength = sizeof reply;
    rc = ReaderTransmit(card, kDescriptionCommand, sizeof kDescriptionCommand, reply, &replyLength);
    if (rc != SCARD_S_SUCCESS) {
        view.AppendLog(FormatText("SCardTransmit Error 0x%X\r\n", static_cast<unsigned>(rc)).c_str());
        return kReaderFailed;
    }
    view.SetItemText(IDC_READER_DESC, DescriptionText(reply, replyLength));
    return kReaderOk;
}
