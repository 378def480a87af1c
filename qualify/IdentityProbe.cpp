#include "qualify/IdentityProbe.h"

#include "qualify/ReaderParams.h"

#include "crypto/Hex.h"
#include "platform/FormatText.h"
#include "reader/Atr.h"
#include "reader/AtrDecode.h"
#include "reader/AtsDecode.h"
#include "reader/ControlIds.h"
#include "reader/DeviceInfo.h"
#include "reader/MemoryView.h"
#include "reader/ReaderSession.h"
#include "reader/RfParams.h"
#include "reader/SystemParams.h"

#include <PCSC/reader.h>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

// The longest ATS body the report decodes.
constexpr std::size_t kAtsDecodeMax = 256;

enum class AttrForm { Text, Number, Version, Hex };

struct Attribute {
    const char* name;
    DWORD id;
    AttrForm form;
};

const Attribute kAttributes[] = {
    {"vendor name", SCARD_ATTR_VENDOR_NAME, AttrForm::Text},
    {"vendor IFD type", SCARD_ATTR_VENDOR_IFD_TYPE, AttrForm::Text},
    {"vendor IFD version", SCARD_ATTR_VENDOR_IFD_VERSION, AttrForm::Version},
    {"vendor IFD serial number", SCARD_ATTR_VENDOR_IFD_SERIAL_NO, AttrForm::Text},
    {"channel ID", SCARD_ATTR_CHANNEL_ID, AttrForm::Hex},
    {"maximum input", SCARD_ATTR_MAXINPUT, AttrForm::Number},
    {"default clock (kHz)", SCARD_ATTR_DEFAULT_CLK, AttrForm::Number},
    {"maximum clock (kHz)", SCARD_ATTR_MAX_CLK, AttrForm::Number},
    {"default data rate (bit/s)", SCARD_ATTR_DEFAULT_DATA_RATE, AttrForm::Number},
    {"maximum data rate (bit/s)", SCARD_ATTR_MAX_DATA_RATE, AttrForm::Number},
    {"maximum IFSD", SCARD_ATTR_MAX_IFSD, AttrForm::Number},
    {"current protocol", SCARD_ATTR_CURRENT_PROTOCOL_TYPE, AttrForm::Number},
    {"ICC presence", SCARD_ATTR_ICC_PRESENCE, AttrForm::Number},
    {"device friendly name", SCARD_ATTR_DEVICE_FRIENDLY_NAME, AttrForm::Text},
    {"device system name", SCARD_ATTR_DEVICE_SYSTEM_NAME, AttrForm::Text},
};

std::string Printable(const unsigned char* bytes, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length && bytes[i] != 0; ++i)
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
    return text;
}

std::string AttributeText(SCARDHANDLE card, const Attribute& attribute)
{
    unsigned char value[256] = {};
    DWORD length = sizeof value;
    const LONG rc = SCardGetAttrib(card, attribute.id, value, &length);
    if (rc != SCARD_S_SUCCESS)
        return FormatText("not given by the driver (0x%08lX)", static_cast<unsigned long>(rc));
    length = std::min<DWORD>(length, sizeof value);
    DWORD number = 0;
    for (DWORD i = 0; i < length && i < 4; ++i)
        number |= static_cast<DWORD>(value[i]) << (8 * i);
    switch (attribute.form) {
    case AttrForm::Text: return Printable(value, length);
    case AttrForm::Number: return FormatText("%lu", static_cast<unsigned long>(number));
    case AttrForm::Version:
        return FormatText("%lu.%lu build %lu", static_cast<unsigned long>(number >> 24),
                          static_cast<unsigned long>(number >> 16 & 0xFF), static_cast<unsigned long>(number & 0xFFFF));
    case AttrForm::Hex: return FormatText("%08lX", static_cast<unsigned long>(number));
    }
    return "";
}

// The lines a text holds, CR LF or LF apart, empty ones dropped.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The log texts a call appended, joined.
std::string LoggedSince(CMemoryView& view, std::size_t before)
{
    const std::vector<std::string> log = view.Log();
    std::string text;
    for (std::size_t i = before; i < log.size(); ++i)
        text += log[i] + "\n";
    return text;
}

// The hex after "SUCCESS " of a parameter read, or "".
std::string SuccessHex(const std::string& logged)
{
    const auto at = logged.find("SUCCESS ");
    if (at == std::string::npos)
        return "";
    std::string hex;
    for (std::size_t i = at + 8; i < logged.size() && std::isxdigit(static_cast<unsigned char>(logged[i])); ++i)
        hex += logged[i];
    return hex;
}

// "" when the reply hex is `size` bytes followed by 9000.
std::string CheckBlockReply(const char* what, const std::string& hex, std::size_t size)
{
    if (hex.empty())
        return std::string(what) + ": no answer";
    if (hex.size() != 2 * (size + 2) || hex.substr(hex.size() - 4) != "9000")
        return FormatText("%s: answered %s, expected %zu bytes and 9000", what, hex.c_str(), size);
    return "";
}

void ProbeCard(CMemoryView& view, ReaderIdentity* identity, CheckResult* atrCheck)
{
    const SCARDHANDLE card = view.Shared().m_hCard;
    for (const Attribute& attribute : kAttributes)
        identity->attributes.emplace_back(attribute.name, AttributeText(card, attribute));
    unsigned char atr[kAtrCapacity] = {};
    DWORD atrLength = kAtrCapacity;
    if (ReadCardAtr(card, atr, &atrLength) != SCARD_S_SUCCESS) {
        atrCheck->status = CheckStatus::Failed;
        atrCheck->reason = "the ATR could not be read";
        return;
    }
    identity->atr = BytesToHex(atr, atrLength);
    identity->atrDecode = Lines(DecodeAtr(atr, atrLength));
    atrCheck->status = CheckStatus::Passed;
    for (const std::string& line : identity->atrDecode) {
        if (line.find("WRONG") != std::string::npos || line.find("missing") != std::string::npos ||
            line.find("truncated") != std::string::npos) {
            atrCheck->status = CheckStatus::Failed;
            atrCheck->reason = line;
        }
    }
    atrCheck->detail = identity->atr;
}

} // namespace

void ProbeIdentity(CMemoryView& view, QualifyResult* result)
{
    ReaderIdentity& identity = result->identity;
    identity.reader = view.Shared().Reader();
    CheckResult commands{"identity.reader-commands", "identity",
                         "Reader commands: card information, ATS, description, parameters", CheckStatus::Passed, "", ""};
    CheckResult atrCheck{"identity.atr", "identity", "ATR well formed", CheckStatus::NotRun, "", ""};

    std::size_t before = view.Log().size();
    DeviceInfoValues values;
    const ReaderResult info = RunDeviceInfo(view, &values);
    const std::string infoLog = LoggedSince(view, before);
    if (info == kReaderNoConnection) {
        commands.status = CheckStatus::Skipped;
        commands.reason = atrCheck.reason = "no card on the reader (" + Lines(infoLog).front() + ")";
        atrCheck.status = CheckStatus::Skipped;
        result->checks.push_back(commands);
        result->checks.push_back(atrCheck);
        return;
    }
    if (values.cardType)
        identity.cardType = *values.cardType;
    if (values.ats) {
        const std::vector<unsigned char>& ats = *values.ats;
        identity.ats = BytesToHex(ats.data(), static_cast<unsigned>(ats.size()));
        // The ATS itself, when the reply ends in 90 00 and is not too long to decode.
        const std::size_t body = ats.size() - 2;
        if (ats.size() > 2 && ats[body] == 0x90 && ats[body + 1] == 0x00 && body <= kAtsDecodeMax)
            identity.atsDecode = DecodeAts(ats.data(), body);
    }
    std::vector<std::string> faults;
    for (const std::string& line : Lines(infoLog)) {
        if (line.find("Error") != std::string::npos)
            faults.push_back(line);
    }
    if (info == kReaderOk)
        ProbeCard(view, &identity, &atrCheck);
    identity.description = view.GetItemText(IDC_READER_DESC);

    before = view.Log().size();
    ReadSystemParams(view);
    identity.systemParams = SuccessHex(LoggedSince(view, before));
    if (std::string fault = CheckBlockReply("FF 00 05 00 00 (system parameters)", identity.systemParams, 8); !fault.empty())
        faults.push_back(fault);
    before = view.Log().size();
    ReadRfParams(view);
    identity.rfParams = SuccessHex(LoggedSince(view, before));
    identity.chip = view.GetItemText(IDC_CHIP);
    if (std::string fault = CheckBlockReply("FF 00 05 10 00 (RF registers)", identity.rfParams, 16); !fault.empty())
        faults.push_back(fault);
    if (identity.description.empty())
        faults.push_back("FF 00 F1 00 00 (description): no text");
    if (!faults.empty()) {
        commands.status = CheckStatus::Failed;
        for (std::size_t i = 0; i < faults.size(); ++i)
            commands.reason += (i ? "; " : "") + faults[i];
    }
    commands.detail = identity.description;
    result->checks.push_back(commands);
    result->checks.push_back(atrCheck);
    // The transport checks connect on their own; this connection leaves the card as it is.
    KovalenShared& shared = view.Shared();
    if (shared.m_hCard != 0)
        SCardDisconnect(shared.m_hCard, SCARD_LEAVE_CARD);
    shared.m_hCard = 0;
}
