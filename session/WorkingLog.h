// Logs/PassportData.tmp, the working log of one read run, and the final
// name it is moved to when the run ends.
#pragma once

#include "platform/LocalTime.h"

#include <string>

constexpr const char* kWorkingLogPath = "./Logs/PassportData.tmp";

class CWorkingLog {
public:
    CWorkingLog() = default;
    ~CWorkingLog();
    CWorkingLog(const CWorkingLog&) = delete;
    CWorkingLog& operator=(const CWorkingLog&) = delete;

    // Opens (creating, never creating Logs/) and empties the working log,
    // owner-only; false when it is a symbolic link.
    bool Open();
    // Writes the bytes as they are. False only for the first failed write
    // of the run, so the caller reports it once; later writes are tried
    // again and stay silent.
    bool Write(const std::string& text);
    void Close();

    // Moves the closed working log to "Logs/<stem> YYYYMMDDhhmmss.log".
    // No move when the stem is empty; a failed move is not reported.
    static void MoveToFinalName(const std::string& stem, const LocalTime& end);

private:
    bool MakeEmpty();   // truncates the open file unless it is empty already

    int m_fd = -1;
    bool m_bWriteFailed = false;
};

// The part of the holder name (document number and name from the chip's
// DG1) that may stand in a file name: letters, digits, blank, '-', '_' and
// '.', no leading dots, at most 128 bytes. Path separators, control
// characters and everything else are dropped, so the name cannot leave Logs/.
std::string SafeLogFileStem(const std::string& holderName);
