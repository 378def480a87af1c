/*
 * Builds the commands sent to the test applet and judges what comes back. Command data is a
 * counting pattern, byte i being i modulo 256, and the checkers expect that pattern in the answer,
 * so a wrong byte can be named by its index. A checker returns an empty string for a pass or a
 * text for the first mismatch, and tests length and status word before it indexes data. PC/SC
 * result codes are sorted separately into lost card, refusal and error text.
 */
#include "qualify/TestCardApplet.h"

#include "platform/FormatText.h"

#include <algorithm>

namespace {

// The class byte is 00 and p1p2 goes high byte first: 256 becomes P1 01, P2 00. Higher bits are
// dropped.
ByteString Header(unsigned char ins, std::size_t p1p2)
{
    return {0x00, ins, static_cast<unsigned char>(p1p2 >> 8), static_cast<unsigned char>(p1p2)};
}

void AppendPattern(ByteString* command, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        command->push_back(static_cast<unsigned char>(i));
}

// "" when the answer ends in exactly 90 00 after `data` bytes.
std::string CheckShape(const ByteString& answer, std::size_t data)
{
    if (answer.size() < 2)
        return FormatText("answer of %zu byte%s, no status word", answer.size(), answer.size() == 1 ? "" : "s");
    const unsigned sw1 = answer[answer.size() - 2], sw2 = answer.back();
    // The status word is judged before the length, so a bare 6700 is reported as that word and not
    // as missing data.
    if (sw1 != 0x90 || sw2 != 0x00)
        return FormatText("SW %02X%02X, expected 9000", sw1, sw2);
    if (answer.size() - 2 != data)
        return FormatText("%zu data bytes, expected %zu", answer.size() - 2, data);
    return "";
}

std::string WrongByte(std::size_t index, unsigned got, unsigned expected)
{
    return FormatText("byte %zu is %02X, expected %02X", index, got, expected);
}

// The buffer bytes after the data: zero, or what a longer earlier write put there.
std::string CheckLeftover(const ByteString& answer, std::size_t from, std::size_t to)
{
    // The caller must have checked the answer's length, as nothing here bounds i. At index 10,
    // both 00 and 0A pass.
    for (std::size_t i = from; i < to; ++i) {
        const unsigned pattern = static_cast<unsigned char>(i);
        if (answer[i] != 0 && answer[i] != pattern)
            return FormatText("byte %zu is %02X, expected 00 or %02X (after the data)", i, answer[i], pattern);
    }
    return "";
}

const char* RcName(LONG rc)
{
    switch (rc) {
    case SCARD_W_REMOVED_CARD: return "card removed";
    case SCARD_W_RESET_CARD: return "card reset";
    case SCARD_E_NO_SMARTCARD: return "no card";
    case SCARD_E_NOT_TRANSACTED: return "not transacted";
    case SCARD_E_INSUFFICIENT_BUFFER: return "insufficient buffer";
    case SCARD_E_INVALID_PARAMETER: return "invalid parameter";
    case SCARD_E_INVALID_VALUE: return "invalid value";
    case SCARD_E_TIMEOUT: return "timeout";
    case SCARD_E_NO_SERVICE: return "no service";
    case SCARD_E_SERVICE_STOPPED: return "service stopped";
    case SCARD_E_READER_UNAVAILABLE: return "reader unavailable";
    case SCARD_F_COMM_ERROR: return "communication error";
    case SCARD_E_UNSUPPORTED_FEATURE: return "unsupported feature";
    case SCARD_E_CANCELLED: return "cancelled";
    case SCARD_E_INVALID_HANDLE: return "invalid handle";
    default: return "error";
    }
}

} // namespace

ByteString TestAppletAid(int version)
{
    // Any version other than 1 gets B4. The identifier must stay nine bytes long, because
    // SelectTestApplet sends a fixed Lc of 09.
    return {0xA0, 0x00, 0x00, 0x00, 0x66, 0x03, 0x01, static_cast<unsigned char>(version == 1 ? 0xB3 : 0xB4), 0x01};
}

ByteString SelectTestApplet(int version)
{
    ByteString command = {0x00, 0xA4, 0x04, 0x00, 0x09};
    const ByteString aid = TestAppletAid(version);
    command.insert(command.end(), aid.begin(), aid.end());
    return command;
}

ByteString Case1Command() { return Header(0x10, 0); }

ByteString Case2Command(std::size_t count)
{
    // P1 P2 carries the full count, which tells 256 (01 00) from 0; the one-byte Le is 00 for
    // both.
    ByteString command = Header(0x20, count);
    command.push_back(static_cast<unsigned char>(count));   // 256 is Le 00
    return command;
}

ByteString GetLeCommand(bool shortForm)
{
    ByteString command = Header(0x56, 0);
    if (shortForm)
        command.push_back(0x02);
    return command;
}

ByteString Case3Command(std::size_t count)
{
    ByteString command = Header(0x30, 0);
    // Lc is a single byte, so count must be 1 to 255; 256 would send Lc 00 with 256 bytes behind
    // it.
    command.push_back(static_cast<unsigned char>(count));
    AppendPattern(&command, count);
    return command;
}

ByteString GetDataInCommand()
{
    ByteString command = Header(0x51, 0);
    command.push_back(0x00);
    return command;
}

ByteString Case4Command(std::size_t in, std::size_t out)
{
    // P1 P2 holds the number of bytes wanted back, Lc the number sent. With in 3 and out 256 the
    // command is 00 40 01 00 03 00 01 02 00, ending in Le.
    ByteString command = Header(0x40, out);
    command.push_back(static_cast<unsigned char>(in));
    AppendPattern(&command, in);
    command.push_back(static_cast<unsigned char>(out));
    return command;
}

ByteString Case2ExtendedCommand(std::size_t count)
{
    // The 00 after the header marks the extended form, so Le takes two bytes: 300 is sent as 00 01
    // 2C.
    ByteString command = Header(0xB0, count);
    command.push_back(0x00);
    command.push_back(static_cast<unsigned char>(count >> 8));
    command.push_back(static_cast<unsigned char>(count));
    return command;
}

ByteString Case3ExtendedCommand(std::size_t count)
{
    ByteString command = Header(0xD0, 0);
    command.push_back(0x00);
    command.push_back(static_cast<unsigned char>(count >> 8));
    command.push_back(static_cast<unsigned char>(count));
    AppendPattern(&command, count);
    return command;
}

ByteString GetExtendedLengthCommand() { return Header(0x54, 0); }
ByteString GetExtendedDataInCommand() { return Header(0x53, 0); }
ByteString SetWaitingCounterCommand(unsigned counter) { return Header(0x50, counter & 0xFFFF); }
ByteString Case1WaitingCommand() { return Header(0x11, 0); }

std::string CheckStatusOnly(const ByteString& answer)
{
    return CheckShape(answer, 0);
}

std::string CheckPattern(const ByteString& answer, std::size_t count)
{
    if (std::string shape = CheckShape(answer, count); !shape.empty())
        return shape;
    for (std::size_t i = 0; i < count; ++i) {
        if (answer[i] != static_cast<unsigned char>(i))
            return WrongByte(i, answer[i], static_cast<unsigned char>(i));
    }
    return "";
}

std::string CheckTwoBytes(const ByteString& answer, std::size_t value)
{
    if (std::string shape = CheckShape(answer, 2); !shape.empty())
        return shape;
    // High byte first: 01 2C reads as 300. The expected value is cut to 16 bits too, so 65536
    // matches 00 00.
    const std::size_t got = std::size_t(answer[0]) << 8 | answer[1];
    if (got != (value & 0xFFFF))
        return FormatText("answered %zu (%02X%02X), expected %zu", got, answer[0], answer[1], value);
    return "";
}

// The whole buffer comes back whatever was sent. For count 10, bytes 0 to 9 hold the pattern, 10
// to 254 are leftovers, and byte 255 is the length, 0A.
std::string CheckDataIn(const ByteString& answer, std::size_t count)
{
    // The applet's 255-byte buffer, then the length of the data received.
    if (std::string shape = CheckShape(answer, kShortInMax + 1); !shape.empty())
        return shape;
    for (std::size_t i = 0; i < count; ++i) {
        if (answer[i] != static_cast<unsigned char>(i))
            return WrongByte(i, answer[i], static_cast<unsigned char>(i)) + " (data received)";
    }
    if (std::string leftover = CheckLeftover(answer, count, kShortInMax); !leftover.empty())
        return leftover;
    if (answer[kShortInMax] != count)
        return FormatText("length received %u, expected %zu", answer[kShortInMax], count);
    return "";
}

std::string CheckExtendedDataIn(const ByteString& answer, std::size_t count)
{
    constexpr std::size_t kHead = 256;
    if (std::string shape = CheckShape(answer, kHead); !shape.empty())
        return shape;
    // Only the first 256 bytes are returned. Count 1000 compares all of them and leaves no
    // leftovers; count 100 leaves bytes 100 to 255 to CheckLeftover.
    const std::size_t data = std::min(count, kHead);
    for (std::size_t i = 0; i < data; ++i) {
        if (answer[i] != static_cast<unsigned char>(i))
            return WrongByte(i, answer[i], static_cast<unsigned char>(i)) + " (data received)";
    }
    return CheckLeftover(answer, data, kHead);
}

std::string StatusWordText(const ByteString& answer)
{
    if (answer.size() < 2)
        return "no status word";
    return FormatText("%02X%02X", answer[answer.size() - 2], answer.back());
}

bool IsCardLost(LONG rc)
{
    return rc == SCARD_W_REMOVED_CARD || rc == SCARD_W_RESET_CARD || rc == SCARD_E_NO_SMARTCARD ||
           rc == SCARD_W_UNPOWERED_CARD || rc == SCARD_W_UNRESPONSIVE_CARD;
}

bool IsRefusal(const CardExchange& exchange)
{
    switch (exchange.rc) {
    case SCARD_S_SUCCESS:
        // A bare status word such as 6700 is a refusal. Data followed by an error status is not,
        // nor is a plain 9000.
        return exchange.answer.size() == 2 && !(exchange.answer[0] == 0x90 && exchange.answer[1] == 0x00);
    // None of these codes is in IsCardLost, so a removed card is not taken for a refused length.
    // Timeouts and communication errors reach default and are not refusals either.
    case SCARD_E_NOT_TRANSACTED:
    case SCARD_E_INSUFFICIENT_BUFFER:
    case SCARD_E_INVALID_PARAMETER:
    case SCARD_E_INVALID_VALUE:
    case SCARD_E_UNSUPPORTED_FEATURE:
        return true;
    default:
        return false;
    }
}

// Empty means only that the transmission succeeded; the status word may still be an error, which
// the answer checkers report.
std::string ExchangeError(const CardExchange& exchange)
{
    if (exchange.rc == SCARD_S_SUCCESS)
        return "";
    return FormatText("SCardTransmit 0x%08lX (%s)", static_cast<unsigned long>(exchange.rc), RcName(exchange.rc));
}
