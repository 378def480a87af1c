// Text helpers of the script runner.
#pragma once

#include <string>

// Reads everything from the descriptor into text. False on a read error
// (also "would block") or when there is more than limit bytes.
bool ReadWholeFile(int fd, std::string* text, std::size_t limit);

// The text with every blank and tab removed (line breaks are kept).
std::string WithoutBlanks(const std::string& text);

// ASCII letters upper-cased; other bytes, including those of multi-byte
// characters, unchanged.
std::string UpperAscii(std::string text);

// Where the line that starts at start ends (its line end: CR LF, LF alone
// or CR alone; or the end of the text), and where the next line starts:
// after that line end. next is npos when this line is the last one.
struct LineSpan {
    std::size_t end;
    std::size_t next;
};
LineSpan NextLine(const std::string& text, std::size_t start);
