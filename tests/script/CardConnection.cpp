/*
 * Opens a PC/SC context and a card connection in the constructor, closes them in the destructor,
 * and reads the commands the card received back from its log.
 */
#include "tests/script/CardConnection.h"

#include <fstream>

CCardConnection::CCardConnection(const std::string& readerName)
{
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_hContext) != SCARD_S_SUCCESS) {
        m_hContext = 0;
        return;
    }
    DWORD protocol = 0;
    // A failed connect leaves the context open; m_hCard at 0 makes Ok() false and the destructor
    // skip the disconnect.
    if (SCardConnect(m_hContext, readerName.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &m_hCard,
                     &protocol) != SCARD_S_SUCCESS)
        m_hCard = 0;
}

CCardConnection::~CCardConnection()
{
    // The card goes before the context it belongs to, and is left without a reset.
    if (m_hCard)
        SCardDisconnect(m_hCard, SCARD_LEAVE_CARD);
    if (m_hContext)
        SCardReleaseContext(m_hContext);
}

std::vector<std::string> CommandsLogged(const std::filesystem::path& exchangeLog, std::size_t offset)
{
    std::ifstream in(exchangeLog, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::string> commands;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("> ", 0) == 0)
            commands.push_back(line.substr(2));
    }
    return commands;
}
