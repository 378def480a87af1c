// Construction, the run over a script file and the dispatch of its lines.
#include "script/RFScriptCos.h"

#include "script/RFScriptDat.h"
#include "script/ScriptText.h"

#include "crypto/Hex.h"
#include "platform/TextCodec.h"
#include "reader/ReaderSession.h"
#include "reader/StatusNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

CRFScriptCos::CRFScriptCos()
    : m_sendBuf(new unsigned char[kScriptBufferSize]()),
      m_recvBuf(new unsigned char[kScriptBufferSize]())
{
    m_postInfor.m_hWndMain = FindMainWindow(kMainWindowTitle);
}

CRFScriptCos::~CRFScriptCos()
{
    delete[] m_sendBuf;
    delete[] m_recvBuf;
}

int CRFScriptCos::Run(const char* path)
{
    // A path naming a pipe or a device must neither block the run nor fill
    // memory: never wait for a writer or for data, and read at most what
    // the line index would take.
    m_nStopLine = 0;
    m_strStopReason.clear();
    const int fd = path ? open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    m_strStopReason = fd < 0 ? std::strerror(errno) : "";
    std::string text;
    if (fd < 0 || !ReadWholeFile(fd, &text, RFScriptDat::kMaxFileSize)) {
        if (fd >= 0) {
            m_strStopReason = "cannot be read whole (a directory, or larger than the limit)";
            close(fd);
        }
        m_hScript = 0;
        Log("文件打开失败，重新选择脚本文件。");
        return SCRIPT_E_OPEN;
    }
    m_hScript = fd;
    // The script is a C string: a NUL byte ends it. A file that is not
    // UTF-8 comes from the Windows tool and is decoded as GB18030; hex
    // digits, blanks and line ends read the same either way.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    text = DecodeInputText(text);

    int result = 0;
    int number = 0;
    std::size_t start = text.empty() ? std::string::npos : 0;
    while (start != std::string::npos) {
        const LineSpan span = NextLine(text, start);
        const std::string line = text.substr(start, span.end - start);
        ++number;
        result = ExecLine(line.c_str());
        if (result != 0) {
            m_nStopLine = number;
            if (m_strStopReason.empty())
                m_strStopReason = StopReason(result);
            break;
        }
        start = span.next;
    }
    close(m_hScript);
    m_hScript = kScriptClosed;
    return result;
}

std::string CRFScriptCos::StopReason(int result)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, (result & 0xFFFF0000) ? "0x%08X" : "0x%04X", static_cast<unsigned>(result));
    const std::string meaning = ResultCodeMeaning(result);
    return std::string("the statement returned ") + hex + (meaning.empty() ? "" : " (" + meaning + ")");
}

int CRFScriptCos::ExecLine(const char* line)
{
    const std::string key = WithoutBlanks(line);
    if (key.empty())
        return 0;
    if (StartsWith(key, "_In_auth("))
        return ExecInAuth(line);
    if (StartsWith(key, "_Ex_auth("))
        return ExecExAuth(line);
    if (StartsWith(key, "_Ex_authSM4("))
        return ExecExAuthSM4(line);
    if (StartsWith(key, "//")) {
        Log(line);
        return 0;
    }
    return ExecApdu(line);
}

LONG CRFScriptCos::Transmit()
{
    m_recvLen = kScriptBufferSize;
    if (!m_phCard) {
        m_recvLen = 0;
        return SCARD_E_INVALID_HANDLE;
    }
    const LONG rc = ReaderTransmit(*m_phCard, m_sendBuf, m_sendLen, m_recvBuf, &m_recvLen);
    if (rc != SCARD_S_SUCCESS || m_recvLen > kScriptBufferSize)
        m_recvLen = 0;
    return rc;
}

int CRFScriptCos::FinalStatus() const
{
    if (m_recvLen < 2)
        return 1;
    const int sw = m_recvBuf[m_recvLen - 2] << 8 | m_recvBuf[m_recvLen - 1];
    return sw == 0x9000 ? 0 : sw;
}

void CRFScriptCos::Log(const std::string& text)
{
    m_postInfor.PostInfor(text.c_str());
}

void CRFScriptCos::LogExchange(const char* arrow, const unsigned char* bytes, DWORD length)
{
    Log(arrow + BytesToHex(bytes, static_cast<unsigned>(length)));
}
