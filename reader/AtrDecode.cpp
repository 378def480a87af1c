/*
 * Turns the raw bytes of an ATR into a readable report, one CR LF line per finding. DecodeAtr goes
 * through the bytes in order: TS, T0, the interface bytes that WalkAtrInterface hands to its
 * callback, the historical bytes and the check byte. The callback keeps the protocol of the latest
 * TD byte, because the meaning of later interface bytes depends on it. Helpers either return a
 * piece of text or append to the report. Damaged input is no error to the caller: the report says
 * what is wrong and keeps what was decoded before it.
 */
#include "reader/AtrDecode.h"

#include "reader/AtrWalk.h"

#include "platform/FormatText.h"

#include <algorithm>

namespace {

// Clock rate conversion and baud rate adjustment factors (ISO/IEC 7816-3), 0: RFU.
constexpr int kFi[16] = {372, 372, 558, 744, 1116, 1488, 1860, 0, 0, 512, 768, 1024, 1536, 2048, 0, 0};
// Indexed by the low half of TA(1), as kFi is by the high half.
constexpr int kDi[16] = {0, 1, 2, 4, 8, 16, 32, 64, 12, 20, 0, 0, 0, 0, 0, 0};

// Gives "3B 8F" for two bytes. With a count of 0 the result is empty and the pointer is not read.
std::string HexBytes(const unsigned char* bytes, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += FormatText(i == 0 ? "%02X" : " %02X", bytes[i]);
    return text;
}

// Highest bit first, so 9 gives "1001"; bits above the lowest four are ignored.
std::string Bits4(unsigned value)
{
    std::string bits;
    for (int bit = 3; bit >= 0; --bit)
        bits += (value >> bit) & 1 ? '1' : '0';
    return bits;
}

// For levels 1 and 2 the level alone decides the meaning; from level 3 on it depends on protocol,
// the T of the latest TD byte. DescribeTb and DescribeTc follow the same order.
std::string DescribeTa(int i, unsigned value, int protocol)
{
    if (i == 1) {
        const int fi = kFi[value >> 4];
        const int di = kDi[value & 15];
        // Catches the RFU entries and also keeps di from being 0 in the division. TA(1) = 96 picks
        // kFi[9] = 512 and kDi[6] = 32, which is 16 cycles/ETU.
        if (fi == 0 || di == 0)
            return "Fi or Di RFU";
        return FormatText("Fi=%d, Di=%d, %g cycles/ETU", fi, di, static_cast<double>(fi) / di);
    }
    // Three fields in one byte: 91 reads as T=1, unable to change, implicitly defined.
    if (i == 2)
        return FormatText("Protocol to be used in spec mode: T=%u - %s - %s", value & 15,
                          value & 0x80 ? "Unable to change" : "Capable to change",
                          value & 0x10 ? "implicitly defined" : "defined by interface bytes");
    if (protocol == 1)
        return FormatText("IFSC: %u", value);
    return FormatText("Clock stop and class indicator: %02X", value);
}

std::string DescribeTb(int i, unsigned value, int protocol)
{
    if (i == 1)
        return value == 0 ? "VPP is not electrically connected" : FormatText("Programming parameter: %02X", value);
    if (i == 2)
        return FormatText("Programming param PI2: %u", value);
    // Two integers share the byte: 45 gives 4 for the block and 5 for the character waiting
    // integer.
    if (protocol == 1)
        return FormatText("Block Waiting Integer: %u - Character Waiting Integer: %u", value >> 4, value & 15);
    return FormatText("Interface byte %02X", value);
}

std::string DescribeTc(int i, unsigned value, int protocol)
{
    if (i == 1)
        return FormatText("Extra guard time: %u%s", value, value == 255 ? " (special value)" : "");
    if (i == 2)
        return FormatText("Work waiting time: 960 x %u x (Fi/F)", value);
    // Only the lowest bit counts: 00 is LRC, 01 is CRC.
    if (protocol == 1)
        return std::string("Error detection code: ") + (value & 1 ? "CRC" : "LRC");
    return FormatText("Interface byte %02X", value);
}

// The standard byte of the PC/SC contactless ATR.
const char* StandardName(unsigned standard)
{
    switch (standard) {
    case 0x00: return "no information";
    case 0x01: return "ISO 14443 A, part 1";
    case 0x02: return "ISO 14443 A, part 2";
    case 0x03: return "ISO 14443 A, part 3";
    case 0x05: return "ISO 14443 B, part 1";
    case 0x06: return "ISO 14443 B, part 2";
    case 0x07: return "ISO 14443 B, part 3";
    case 0x09: return "ISO 15693, part 1";
    case 0x0A: return "ISO 15693, part 2";
    case 0x0B: return "ISO 15693, part 3";
    case 0x0C: return "ISO 15693, part 4";
    case 0x11: return "FeliCa";
    default: return "RFU";
    }
}

// The card names the reader puts into the ATR (its command set).
const char* CardName(unsigned name)
{
    switch (name) {
    case 0x0001: return "ISO14443-3A MIFARE S50";
    case 0x0002: return "ISO14443-3A MIFARE S70";
    case 0x0003: return "ISO14443-3A MIFARE Utralight";
    case 0xA000: return "ISO14443-4A CPU";
    case 0xB000: return "ISO14443-4B CPU";
    case 0xB100: return "ISO14443-4B ID 二代证";
    default: return "unknown";
    }
}

// Takes only the upper half of a compact TLV header byte, so 73 is looked up as 7.
const char* TagName(unsigned tag)
{
    switch (tag) {
    case 0x1: return "country code, ISO 3166-1";
    case 0x2: return "issuer identification number, ISO 7812-1";
    case 0x3: return "card service data byte";
    case 0x4: return "initial access data";
    case 0x5: return "card issuer's data";
    case 0x6: return "pre-issuing data";
    case 0x7: return "card capabilities";
    case 0x8: return "status indicator";
    case 0xF: return "application identifier";
    default: return "RFU";
    }
}

constexpr unsigned char kPcscRid[5] = {0xA0, 0x00, 0x00, 0x03, 0x06};
// 2 + 5 + 1 + 2 + 4 bytes. The 0C in the second byte counts the 12 that follow it.
constexpr std::size_t kPcscFormLength = 14;   // 4F 0C, RID, standard, name, 4 RFU bytes

// The PC/SC form of a contactless card's historical bytes after the
// category byte: 4F 0C (application identifier), the PC/SC RID, the
// standard byte, the card name (2 bytes), four RFU bytes. False when the
// bytes are not in this form.
bool DecodePcscForm(const unsigned char* data, std::size_t length, std::string* out)
{
    // The length is compared first, which keeps the reads of data within bounds. Nothing has been
    // appended when this returns false, so the caller can decode the same bytes another way.
    if (length != kPcscFormLength || data[0] != 0x4F || data[1] != 0x0C ||
        !std::equal(kPcscRid, kPcscRid + 5, data + 2))
        return false;
    const unsigned standard = data[7];
    // High byte first: 00 03 gives 0003.
    const unsigned name = data[8] * 256u + data[9];
    *out += "    Tag: 4F, len: 0C (application identifier, PC/SC contactless card)\r\n";
    *out += "      RID: " + HexBytes(data + 2, 5) + " (PC/SC Workgroup)\r\n";
    *out += FormatText("      Standard: %02X (%s)\r\n", standard, StandardName(standard));
    *out += FormatText("      Card name: %02X %02X (%s)\r\n", data[8], data[9], CardName(name));
    *out += "      RFU: " + HexBytes(data + 10, 4) + "\r\n";
    return true;
}

void DecodeCompactTlv(const unsigned char* data, std::size_t length, std::string* out)
{
    // Each round consumes at least the header byte, so the loop ends even with objects of length
    // 0. The bytes 31 80 give tag 3, length 1, data 80.
    for (std::size_t at = 0; at < length;) {
        const unsigned tag = data[at] >> 4;
        const std::size_t len = data[at] & 15;
        *out += FormatText("    Tag: %X, len: %X (%s)\r\n", tag, static_cast<unsigned>(len), TagName(tag));
        ++at;
        // Checked before the data is read, since the length comes from the card. The rest cannot
        // be split into objects once a length is wrong, so decoding stops.
        if (at + len > length) {
            *out += FormatText("      Error: %u byte(s) announced, %u left\r\n", static_cast<unsigned>(len),
                               static_cast<unsigned>(length - at));
            return;
        }
        *out += "      Data: " + HexBytes(data + at, len) + "\r\n";
        at += len;
    }
}

void DecodeHistorical(const unsigned char* bytes, std::size_t count, std::string* out)
{
    *out += "+ Historical bytes: " + HexBytes(bytes, count) + "\r\n";
    if (count == 0)
        return;
    const unsigned category = bytes[0];
    if (category == 0x80) {
        *out += "  Category indicator byte: 80 (compact TLV data object)\r\n";
        // The PC/SC form has to be tried first. Read as compact TLV, its 4F would be tag 4 with
        // length 15, and the report would say 15 bytes announced, 13 left.
        if (!DecodePcscForm(bytes + 1, count - 1, out))
            DecodeCompactTlv(bytes + 1, count - 1, out);
    } else if (category == 0x00) {
        *out += "  Category indicator byte: 00 (compact TLV data object, status in the last 3 bytes)\r\n";
        // Leaves out the category byte and the three status bytes, which appear only in the hex
        // line above. With fewer than 4 bytes the unsigned count - 4 would wrap to a huge length.
        if (count >= 4)
            DecodeCompactTlv(bytes + 1, count - 4, out);
    } else if (category == 0x10) {
        *out += "  Category indicator byte: 10 (next byte is the DIR data reference)\r\n";
    } else if (category >= 0x81 && category <= 0x8F) {
        *out += FormatText("  Category indicator byte: %02X (Reserved for future use)\r\n", category);
    } else {
        *out += FormatText("  Category indicator byte: %02X (proprietary format)\r\n", category);
    }
}

} // namespace

std::string DecodeAtr(const unsigned char* atr, std::size_t length)
{
    std::string out = "ATR: " + HexBytes(atr, length) + "\r\n";
    if (length == 0)
        return out + "+ empty ATR\r\n";
    const unsigned ts = atr[0];
    out += FormatText("+ TS = %02X --> %s\r\n", ts,
                      ts == 0x3B ? "Direct Convention" : ts == 0x3F ? "Inverse Convention" : "UNDEFINED");
    if (length < 2)
        return out + "+ ATR is truncated: T0 missing\r\n";
    const unsigned t0 = atr[1];
    const std::size_t historical = t0 & 15;
    out += FormatText("+ T0 = %02X, Y(1): %s, K: %u (historical bytes)\r\n", t0, Bits4(t0 >> 4).c_str(),
                      static_cast<unsigned>(historical));

    // Starts as T=0 and changes with each TD byte, so it applies to the interface bytes that come
    // after that one.
    int protocol = 0;
    bool onlyT0 = true;   // TCK is absent when T=0 alone is indicated
    const auto walked = WalkAtrInterface(atr, length, kEveryTd, [&](const AtrInterfaceByte& b) {
        if (b.kind != 'D') {
            // The three functions share one signature, so a pointer to the fitting one can be
            // chosen by the letter.
            const auto describe = b.kind == 'A' ? DescribeTa : b.kind == 'B' ? DescribeTb : DescribeTc;
            out += FormatText("  T%c(%d) = %02X --> ", b.kind, b.level, b.value) + describe(b.level, b.value, protocol) +
                   "\r\n";
            return;
        }
        protocol = static_cast<int>(b.value & 15);
        if (protocol != 0)
            onlyT0 = false;
        out += FormatText("  TD(%d) = %02X --> Y(i+1) = %s, Protocol T = %d\r\n-----\r\n", b.level, b.value,
                          Bits4(b.value >> 4).c_str(), protocol);
    });
    if (!walked)
        return out + "+ ATR is truncated in the interface bytes\r\n";
    const std::size_t at = *walked;

    const bool hasTck = !onlyT0;
    const std::size_t available = length - at;
    // For 3B 8F 80 01 and 15 historical bytes, TD(2) = 01 names T=1, so a check byte is due and 16
    // bytes are expected after the interface bytes.
    const std::size_t expected = historical + (hasTck ? 1 : 0);
    // A truncated ATR may hold fewer historical bytes than T0 announces; only those present are
    // decoded.
    const std::size_t shown = available < historical ? available : historical;
    DecodeHistorical(atr + at, shown, &out);
    if (available < expected)
        out += FormatText("+ ATR is truncated: %u byte(s) missing\r\n", static_cast<unsigned>(expected - available));
    else if (available > expected)
        out += FormatText("+ ATR is too long: %u extra byte(s)\r\n", static_cast<unsigned>(available - expected));
    // Without the second test a truncated ATR would be read past its end. Extra bytes do no harm,
    // as the check byte is found by its position and not as the last byte.
    if (hasTck && available >= expected) {
        const unsigned tck = atr[at + historical];
        unsigned check = 0;
        // Runs from T0 through the check byte itself and leaves out TS; an intact ATR gives 0.
        for (std::size_t i = 1; i <= at + historical; ++i)
            check ^= atr[i];
        // What is left in check is the difference from the right value: with 6B where 6A belongs,
        // check is 01, and 6B xor 01 gives the expected 6A.
        out += check == 0 ? FormatText("+ TCK = %02X (correct checksum)\r\n", tck)
                          : FormatText("+ TCK = %02X WRONG CHECKSUM, expected %02X\r\n", tck, tck ^ check);
    }
    return out;
}
