// The COS script runner: runs a script file of APDU lines, comments and
// authentication statements against the card of the main window's
// connection, posting every log text to the main window.
#pragma once

#include "platform/PostInfor.h"

#include <PCSC/winscard.h>

#include <string>

// Run result when the script file cannot be opened.
constexpr int SCRIPT_E_OPEN = 0x1100;

// Size of the command and response buffers.
constexpr DWORD kScriptBufferSize = 1024;

// m_hScript after a run has closed the file.
constexpr int kScriptClosed = -1;

class CRFScriptCos {
public:
    CRFScriptCos();   // finds the main window by its title for posting
    virtual ~CRFScriptCos();
    CRFScriptCos(const CRFScriptCos&) = delete;
    CRFScriptCos& operator=(const CRFScriptCos&) = delete;

    // Runs the script at path. 0 when every line ran, SCRIPT_E_OPEN when the
    // file cannot be read, otherwise the result of the statement that
    // stopped the run.
    int Run(const char* path);

    // One APDU line, optionally with "SW:" and the expected status word.
    // 0, 1 (bad hex or status word not met) or the PC/SC error code.
    int ExecApdu(const char* line);

    // "_In_auth(challenge)": INTERNAL AUTHENTICATE, silent.
    int ExecInAuth(const char* line);
    // "_Ex_auth(header,key)": GET CHALLENGE, triple-DES cryptogram, logged.
    int ExecExAuth(const char* line);
    // "_Ex_authSM4(header,key)": GET CHALLENGE, folded SM4 cryptogram, silent.
    int ExecExAuthSM4(const char* line);

    SCARDHANDLE* m_phCard = nullptr;   // set by the creator after connecting
    unsigned char* m_sendBuf;
    unsigned char* m_recvBuf;
    DWORD m_sendLen = 0;
    DWORD m_recvLen = 0;
    CRFPostInfor m_postInfor;
    int m_hScript = 0;   // descriptor while a run reads the file

    // Where and why the last run stopped: the 1-based line of the statement
    // that stopped it (0 when the file could not be read or every line ran)
    // and the reason in words, for diagnostics outside the log pane.
    int m_nStopLine = 0;
    std::string m_strStopReason;

private:
    // One statement line, raw as written: dispatches on its blank-free form.
    int ExecLine(const char* line);
    // Sends m_sendBuf[0..m_sendLen) and leaves the response in m_recvBuf.
    LONG Transmit();
    // 0 for a response ending in 90 00, 1 when shorter than two bytes,
    // otherwise SW1 * 256 + SW2.
    int FinalStatus() const;
    void Log(const std::string& text);
    // The stop reason of a statement that set none: its result, named.
    static std::string StopReason(int result);
    void LogExchange(const char* arrow, const unsigned char* bytes, DWORD length);
};
