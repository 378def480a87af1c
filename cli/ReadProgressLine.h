// The progress line of kovalen-cli read on standard error: the file being
// read and its bytes of the total, rewritten in place. Only when standard
// error is a terminal, so scripted runs see nothing of it.
#pragma once

#include "session/ReadReport.h"

#include <cstdio>
#include <mutex>

class CReadProgressLine {
public:
    explicit CReadProgressLine(std::FILE* stream);
    ~CReadProgressLine();

    bool Enabled() const { return m_bEnabled; }
    // Called on the worker thread for every chunk read.
    ReadProgress Callback();
    // Erases the line.
    void Clear();

private:
    std::FILE* m_stream;
    bool m_bEnabled;
    bool m_bShown = false;
    std::mutex m_lock;
};
