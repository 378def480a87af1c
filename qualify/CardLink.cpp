#include "qualify/CardLink.h"

#include <chrono>
#include <thread>

CPcscLink::CPcscLink(SCARDCONTEXT context, std::string reader)
    : m_context(context), m_reader(std::move(reader)), m_buffer(kLongestAnswer)
{
}

CPcscLink::~CPcscLink()
{
    if (m_card != 0)
        SCardDisconnect(m_card, SCARD_LEAVE_CARD);
}

LONG CPcscLink::Connect()
{
    if (m_card != 0)
        SCardDisconnect(m_card, SCARD_LEAVE_CARD);
    m_card = 0;
    DWORD protocol = 0;
    const LONG rc = SCardConnect(m_context, m_reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &m_card,
                                 &protocol);
    if (rc != SCARD_S_SUCCESS)
        m_card = 0;
    return rc;
}

CardExchange CPcscLink::Transmit(const ByteString& command)
{
    CardExchange exchange;
    DWORD length = static_cast<DWORD>(m_buffer.size());
    const auto start = std::chrono::steady_clock::now();
    exchange.rc = SCardTransmit(m_card, SCARD_PCI_T1, command.data(), static_cast<DWORD>(command.size()), nullptr,
                                m_buffer.data(), &length);
    exchange.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (exchange.rc == SCARD_S_SUCCESS)
        exchange.answer.assign(m_buffer.begin(), m_buffer.begin() + std::min<DWORD>(length, m_buffer.size()));
    return exchange;
}

bool CPcscLink::Reconnect(int waitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        DWORD protocol = 0;
        if (m_card != 0 &&
            SCardReconnect(m_card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, SCARD_LEAVE_CARD, &protocol) == SCARD_S_SUCCESS)
            return true;
        if (Connect() == SCARD_S_SUCCESS)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
