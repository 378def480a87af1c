#include "reader/Atr.h"

#include <PCSC/reader.h>

LONG ReadCardAtr(SCARDHANDLE card, unsigned char* atr, DWORD* length)
{
    const DWORD capacity = *length;
    LONG rc = SCardGetAttrib(card, SCARD_ATTR_ATR_STRING, atr, length);
    if (rc != static_cast<LONG>(SCARD_E_UNSUPPORTED_FEATURE))
        return rc;

    // Only the attribute is missing: the service knows the ATR anyway.
    *length = capacity;
    DWORD state = 0;
    DWORD protocol = 0;
    rc = SCardStatus(card, nullptr, nullptr, &state, &protocol, atr, length);
    if (rc != SCARD_S_SUCCESS)
        *length = 0;
    return rc;
}
