// An APDU line: hex command, optionally "SW:" and the expected status word.
#include "script/RFScriptCos.h"

#include "script/ScriptText.h"

#include "crypto/Hex.h"
#include "reader/StatusNames.h"

namespace {

// Why a command's hex was refused, in words.
std::string HexFault(const std::string& command)
{
    if (command.empty())
        return "no command before SW:";
    const std::size_t bad = command.find_first_not_of("0123456789ABCDEF");
    if (bad != std::string::npos)
        return "not hex: \"" + command.substr(bad, 1) + "\" in " + command;
    if (command.size() % 2 != 0)
        return "odd number of hex digits (" + std::to_string(command.size()) + ")";
    return "command longer than " + std::to_string(kScriptBufferSize) + " bytes";
}

} // namespace

int CRFScriptCos::ExecApdu(const char* line)
{
    const std::string statement = UpperAscii(WithoutBlanks(line ? line : ""));
    const std::size_t sw = statement.find("SW:");
    const std::string command = sw == std::string::npos ? statement : statement.substr(0, sw);
    const std::string expected = sw == std::string::npos ? std::string() : statement.substr(sw + 3);
    Log("-> " + command);

    int count = 0;
    if (HexToBytes(command, m_sendBuf, static_cast<int>(kScriptBufferSize), &count) != 0) {
        m_strStopReason = HexFault(command);
        return 1;
    }
    m_sendLen = static_cast<DWORD>(count);
    const LONG rc = Transmit();
    if (rc != SCARD_S_SUCCESS) {
        m_strStopReason = "exchange failed: " + PcscCodeText(rc);
        return static_cast<int>(rc);
    }
    LogExchange("<- ", m_recvBuf, m_recvLen);

    // A response too short for a status word is compared by its own digits;
    // only the beginning of the expectation must match. An empty response
    // (a card pulled during the exchange) meets no expectation.
    const std::string status = m_recvLen >= 2 ? BytesToHex(m_recvBuf + m_recvLen - 2, 2)
                                              : BytesToHex(m_recvBuf, static_cast<unsigned>(m_recvLen));
    if (expected.empty())
        return 0;
    if (!status.empty() && expected.compare(0, status.size(), status) == 0)
        return 0;
    Log("SW error, is not " + expected);
    m_strStopReason = "status word " +
                      (status.size() == 4 ? StatusWordText(static_cast<unsigned>(std::stoul(status, nullptr, 16)))
                                          : (status.empty() ? std::string("none (empty response)") : status)) +
                      ", expected " + expected;
    return 1;
}
