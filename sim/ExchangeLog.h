// The exchange log: "> HEX" per command, "< HEX" per response, "# text"
// for controls and link events; appended and flushed line by line.
#pragma once

#include "sim/Bytes.h"

#include <cstdio>
#include <string>

class CExchangeLog {
public:
    explicit CExchangeLog(const std::string& path);
    ~CExchangeLog();
    CExchangeLog(const CExchangeLog&) = delete;
    CExchangeLog& operator=(const CExchangeLog&) = delete;

    bool Ok() const { return m_path.empty() || m_file != nullptr; }
    void Command(const Bytes& bytes) { Line(">", ToHex(bytes)); }
    void Response(const Bytes& bytes) { Line("<", ToHex(bytes)); }
    void Note(const std::string& text) { Line("#", text); }

private:
    void Line(const char* mark, const std::string& text);

    std::string m_path;
    std::FILE* m_file = nullptr;
};
