#include "cli/ReadProgressLine.h"

#include <unistd.h>

CReadProgressLine::CReadProgressLine(std::FILE* stream)
    : m_stream(stream), m_bEnabled(isatty(fileno(stream)) == 1)
{
}

CReadProgressLine::~CReadProgressLine()
{
    Clear();
}

ReadProgress CReadProgressLine::Callback()
{
    return [this](const char* name, std::uint32_t done, std::uint32_t total) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Carriage return and erase-to-end: the line is rewritten in place.
        // A finished file leaves no line behind for the log lines that follow.
        if (done >= total)
            std::fputs("\r\033[K", m_stream);
        else
            std::fprintf(m_stream, "\r\033[K%s %u/%u bytes", name, static_cast<unsigned>(done),
                         static_cast<unsigned>(total));
        std::fflush(m_stream);
        m_bShown = done < total;
    };
}

void CReadProgressLine::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bShown)
        return;
    std::fputs("\r\033[K", m_stream);
    std::fflush(m_stream);
    m_bShown = false;
}
