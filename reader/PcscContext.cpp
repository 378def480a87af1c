/*
 * Renews and releases PC/SC contexts, splits reader name lists and sorts error codes by the
 * recovery they need: a new context or just a new connect.
 */
#include "reader/PcscContext.h"

#include <cstring>

LONG PcscRenewContext(SCARDCONTEXT* context)
{
    PcscReleaseContext(context);
    SCARDCONTEXT made = 0;
    const LONG rc = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &made);
    *context = rc == SCARD_S_SUCCESS ? made : 0;
    return rc;
}

void PcscReleaseContext(SCARDCONTEXT* context)
{
    if (*context != 0)
        SCardReleaseContext(*context);
    *context = 0;
}

std::vector<std::string> PcscReaderNames(const char* names, DWORD length)
{
    std::vector<std::string> readers;
    std::size_t pos = 0;
    while (pos < length && names[pos] != '\0') {
        const std::size_t size = strnlen(names + pos, length - pos);
        // No terminator was found before length. For the 6 bytes "A\0BC\0\0" the loop instead
        // takes "A" at 0 and "BC" at 2, then stops at the empty name at 5.
        if (pos + size >= length)
            break;   // unterminated tail
        readers.emplace_back(names + pos, size);
        pos += size + 1;
    }
    return readers;
}

bool IsContextLost(LONG rc)
{
    switch (rc) {
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED:
    case SCARD_E_INVALID_HANDLE:
    case SCARD_F_COMM_ERROR:   // the service went away in the middle of a call
        return true;
    default:
        return false;
    }
}

bool IsConnectionLost(LONG rc)
{
    // The context still works after these, so ConnectCard repeats the connect without renewing it.
    return rc == SCARD_W_RESET_CARD || rc == SCARD_W_REMOVED_CARD;
}
