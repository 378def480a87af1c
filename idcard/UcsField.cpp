// One fixed-width UCS-2 little-endian field of the text block as UTF-8.
#include "idcard/IdCardText.h"

#include "platform/TextCodec.h"

namespace {
constexpr std::size_t UCS_FIELD_MAX = 120;
}

std::string UcsFieldToText(const unsigned char* field, std::size_t byteLength)
{
    if (byteLength > UCS_FIELD_MAX)
        byteLength = UCS_FIELD_MAX;
    byteLength &= ~static_cast<std::size_t>(1);   // whole characters only
    return Ucs2LeToUtf8(field, byteLength);
}
