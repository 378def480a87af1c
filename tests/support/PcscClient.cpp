/*
 * Opens a PC/SC context and a shared T=1 connection in the constructor, then sends commands and
 * reads the ATR over it. Nothing throws on a PC/SC error: each call leaves its result in m_status,
 * and failed reads return empty vectors.
 */
#include "tests/support/PcscClient.h"


CPcscClient::CPcscClient(const std::string& reader)
{
    m_status = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context);
    if (m_status != SCARD_S_SUCCESS)
        return;
    DWORD protocol = 0;
    m_status = SCardConnect(m_context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1,
                            &m_card, &protocol);
    // Zero marks "no connection" for Connected() and the destructor.
    if (m_status != SCARD_S_SUCCESS)
        m_card = 0;
}

CPcscClient::~CPcscClient()
{
    // The card is left as it is, not reset, and disconnected before its context goes.
    if (m_card != 0)
        SCardDisconnect(m_card, SCARD_LEAVE_CARD);
    if (m_context != 0)
        SCardReleaseContext(m_context);
}

ByteVec CPcscClient::Transmit(const ByteVec& command)
{
    ByteVec response(1024);
    DWORD length = static_cast<DWORD>(response.size());
    m_status = SCardTransmit(m_card, SCARD_PCI_T1, command.data(), static_cast<DWORD>(command.size()),
                             nullptr, response.data(), &length);
    // length now holds the count received, so the buffer shrinks to it.
    response.resize(m_status == SCARD_S_SUCCESS ? length : 0);
    return response;
}

ByteVec CPcscClient::Atr()
{
    ByteVec atr(64);
    DWORD length = static_cast<DWORD>(atr.size()), state = 0, protocol = 0;
    char name[256];
    DWORD nameLength = sizeof name;
    m_status = SCardStatus(m_card, name, &nameLength, &state, &protocol, atr.data(), &length);
    atr.resize(m_status == SCARD_S_SUCCESS ? length : 0);
    return atr;
}
