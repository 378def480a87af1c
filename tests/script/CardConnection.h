// A PC/SC connection of the test's own to the virtual reader (shared, T=1),
// and the commands the virtual card logged as received.
#pragma once

#include <PCSC/winscard.h>

#include <filesystem>
#include <string>
#include <vector>

class CCardConnection {
public:
    explicit CCardConnection(const std::string& readerName);
    ~CCardConnection();
    CCardConnection(const CCardConnection&) = delete;
    CCardConnection& operator=(const CCardConnection&) = delete;

    bool Ok() const { return m_hCard != 0; }
    SCARDHANDLE m_hCard = 0;

private:
    SCARDCONTEXT m_hContext = 0;
};

// The "> HEX" lines of the exchange log from byte offset on, without "> ".
std::vector<std::string> CommandsLogged(const std::filesystem::path& exchangeLog, std::size_t offset = 0);
