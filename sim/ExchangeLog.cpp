/*
 * Appends marked lines to a file and silently drops them when no file is open; Ok() tells an
 * unwanted log from a failed one.
 */
#include "sim/ExchangeLog.h"

CExchangeLog::CExchangeLog(const std::string& path) : m_path(path)
{
    if (!path.empty())
        m_file = std::fopen(path.c_str(), "a");
}

CExchangeLog::~CExchangeLog()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

void CExchangeLog::Line(const char* mark, const std::string& text)
{
    if (m_file == nullptr)
        return;
    std::fprintf(m_file, "%s %s\n", mark, text.c_str());
    std::fflush(m_file);
}
