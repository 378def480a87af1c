// The one transmit, the card exchange's buffers and its single APDU exchange.
#include "reader/CardExchange.h"

#include <chrono>

namespace {
constexpr unsigned SCRATCH_SIZE = 1024;
}

LONG ReaderTransmit(SCARDHANDLE card, const unsigned char* command, DWORD commandLength,
                    unsigned char* reply, DWORD* replyLength)
{
    return SCardTransmit(card, SCARD_PCI_T1, command, commandLength, nullptr, reply, replyLength);
}

CCardExchange::CCardExchange()
    : m_sendBuf(new unsigned char[SCRATCH_SIZE]{}), m_recvBuf(new unsigned char[SCRATCH_SIZE]{})
{
}

CCardExchange::~CCardExchange()
{
    delete[] m_sendBuf;
    delete[] m_recvBuf;
}

long CCardExchange::Transmit(const unsigned char* command, unsigned long commandLength,
                             unsigned char* response, unsigned long* responseLength)
{
    if (m_phCard == nullptr)
        return SCARD_E_INVALID_HANDLE;
    return ReaderTransmit(*m_phCard, command, commandLength, response, responseLength);
}

int CCardExchange::PassportExchange(const unsigned char* command, unsigned long commandLength,
                                    unsigned char* response, unsigned long* responseLength,
                                    unsigned long capacity)
{
    *responseLength = capacity;
    // The clock stands around the transmit alone: reader and card, not our code.
    const auto start = std::chrono::steady_clock::now();
    long rv = Transmit(command, commandLength, response, responseLength);
    if (m_pObserver != nullptr)
        m_pObserver->OnExchange(std::chrono::steady_clock::now() - start,
                                rv == SCARD_S_SUCCESS ? *responseLength : 0);
    if (rv != SCARD_S_SUCCESS)
        return static_cast<int>(rv);
    // A length beyond the buffer cannot be trusted any more than a short one.
    if (*responseLength > capacity)
        *responseLength = 0;
    if (*responseLength < 2)
        return 1;
    return response[*responseLength - 2] * 256 + response[*responseLength - 1];
}
