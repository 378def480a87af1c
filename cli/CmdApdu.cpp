// kovalen-cli apdu HEX...: one-off commands on the card of the reader, each
// response printed with its status word decoded and the time of the
// exchange (inside SCardTransmit: the reader and the card).
#include "cli/CliError.h"
#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/JsonReport.h"

#include "crypto/Hex.h"
#include "reader/ReaderSession.h"
#include "reader/StatusNames.h"

#include <chrono>
#include <cstdio>

namespace {

// Extended length: 65,536 data bytes and two status bytes at most.
constexpr DWORD kApduReplyCapacity = 65538;

// Removes spaces, tabs and colons, so "00:A4 04 00" and "00A40400" are the same command. Other
// stray characters stay in and fail the hex test in ParseApdus.
std::string WithoutBlanks(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != ':')
            out += c;
    }
    return out;
}

// SW1 from 64 to 6F is an error in ISO 7816-4. 6A82 gives SW1 6A and counts; 9000, 61xx and the
// warnings 62xx and 63xx do not.
bool IsErrorStatus(unsigned sw)
{
    const unsigned sw1 = sw >> 8;
    return sw1 >= 0x64 && sw1 <= 0x6F;
}

// Rounds to thousandths of a millisecond: 1.23456 becomes 1235.06, is cut to 1235 and gives 1.235.
// Adding 0.5 before the cut suits only values that are not negative, as elapsed times on a steady
// clock are.
double Rounded(double ms)
{
    return static_cast<double>(static_cast<long long>(ms * 1000 + 0.5)) / 1000;
}

} // namespace

// Stops at the first bad text, reports it and stores the exit status. On success *status is left
// alone, so the caller must go by the returned bool. Commands parsed ahead of a bad one remain in
// *commands.
bool ParseApdus(const std::vector<std::string>& texts, std::vector<std::vector<unsigned char>>* commands,
                bool json, int* status)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string hex = WithoutBlanks(texts[i]);
        const std::string name = "HEX " + std::to_string(i + 1);
        std::string reason;
        // The first test that fits names the reason, so "00A4040" is reported for its odd number
        // of digits and "00A404" for its length.
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            reason = "is not hex";
        else if (hex.size() % 2 != 0)
            reason = "has an odd number of hex digits";
        else if (hex.size() < 8)
            reason = "is shorter than the four header bytes CLA INS P1 P2";
        if (!reason.empty()) {
            *status = ReportCliError("apdu", "", json, UsageError(name, name + " \"" + texts[i] + "\" " + reason));
            return false;
        }
        // Two digits make one byte, so the buffer fits exactly; it is then trimmed to the count
        // that HexToBytes reports.
        std::vector<unsigned char> bytes(hex.size() / 2);
        int count = 0;
        HexToBytes(hex, bytes.data(), static_cast<int>(bytes.size()), &count);
        bytes.resize(static_cast<std::size_t>(count));
        commands->push_back(bytes);
    }
    return true;
}

// Sends the commands in order over one connection. A refusal by the card sets the exit status to 1
// but the next command still goes out; a failed exchange, or a reply without a status word, ends
// the loop. Once ConnectCard has been called, both ways out go through ReleaseReaderSession.
int CmdApdu(CCliView& view, const std::vector<std::vector<unsigned char>>& commands, const CliOptions& options)
{
    // Captured before connecting, so log lines do not mix with the exchanges or the JSON on
    // standard output.
    view.CaptureLog(true);
    const std::string reader = view.Shared().ReaderSnapshot().second;
    const LONG connected = ConnectCard(view);
    if (connected != SCARD_S_SUCCESS) {
        CliError error;
        error.kind = "connection";
        error.message = "no connection to a card on \"" + reader + "\"";
        error.pcscCode = connected;
        ReleaseReaderSession(view);
        if (!options.json)
            return ReportCliError("apdu", reader, false, error);
        // Built here and not by ReportCliError, because this object also carries the exchanges, as
        // an empty array. Both branches return 2.
        PrintCliError("apdu", error);
        nlohmann::json object = CommandJson(view, "apdu", kExitUsage);
        object["exchanges"] = nlohmann::json::array();
        object["error"] = ErrorJson(error);
        PrintJson(object);
        return kExitUsage;
    }
    int status = 0;
    nlohmann::json exchanges = nlohmann::json::array();
    std::vector<unsigned char> reply(kApduReplyCapacity);
    for (const std::vector<unsigned char>& command : commands) {
        // Set anew for each command: it goes in as the room in reply and comes back as the size of
        // the response, so a short response would otherwise shrink the room for the next.
        DWORD length = kApduReplyCapacity;
        const auto start = std::chrono::steady_clock::now();
        const LONG rc = ReaderTransmit(view.Shared().m_hCard, command.data(), static_cast<DWORD>(command.size()),
                                       reply.data(), &length);
        // Read straight after the call, so the hex conversion and printing below are not timed.
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::string sent = BytesToHex(command.data(), static_cast<unsigned>(command.size()));
        nlohmann::json exchange = {{"command", sent}, {"ms", Rounded(ms)}};
        // With fewer than two bytes, length - 2 would wrap, as DWORD is unsigned; with more than
        // the capacity, the reads below would pass the end of reply.
        if (rc != SCARD_S_SUCCESS || length < 2 || length > kApduReplyCapacity) {
            CliError error;
            error.kind = "card";
            error.status = kExitFailure;
            error.message = rc != SCARD_S_SUCCESS ? "exchange " + sent + " failed"
                                                  : "exchange " + sent + " gave no status word";
            if (rc != SCARD_S_SUCCESS)
                error.pcscCode = rc;
            PrintCliError("apdu", error);
            exchange["response"] = nullptr;
            exchange["error"] = ErrorJson(error);
            exchanges.push_back(exchange);
            if (!options.json)
                std::printf("-> %s\n<- (none)\n", sent.c_str());
            status = kExitFailure;
            break;
        }
        // The last two bytes are SW1 and SW2: 6A 82 gives 0x6A82. What stands before them is the
        // data, empty for a reply of two bytes.
        const unsigned sw = reply[length - 2] << 8 | reply[length - 1];
        const std::string received = BytesToHex(reply.data(), length);
        const std::string meaning = StatusWordMeaning(sw);
        exchange["response"] = received;
        exchange["data"] = BytesToHex(reply.data(), length - 2);
        exchange["sw"] = received.substr(received.size() - 4);
        exchange["meaning"] = meaning.empty() ? nlohmann::json(nullptr) : nlohmann::json(meaning);
        exchanges.push_back(exchange);
        if (!options.json)
            std::printf("-> %s\n<- %s\nSW %s, %.3f ms\n", sent.c_str(), received.c_str(),
                        StatusWordText(sw).c_str(), ms);
        if (IsErrorStatus(sw)) {
            CliError error;
            error.kind = "card";
            error.status = status = kExitFailure;
            error.message = "the card refused " + sent;
            error.sw = sw;
            PrintCliError("apdu", error);
        }
    }
    std::fflush(stdout);
    ReleaseReaderSession(view);
    if (options.json) {
        nlohmann::json object = CommandJson(view, "apdu", status);
        object["exchanges"] = exchanges;
        PrintJson(object);
    }
    return status;
}
