/*
 * Builds the chip's side of a protected exchange. The plain data is padded, encrypted and framed,
 * and the MAC then covers the counter and every object placed before it. Wrapping only reads the
 * counter, so the caller advances it with OracleIncrement first.
 */
#include "tests/mrtd/CardOracle.h"

Bytes OraclePad(Bytes data)
{
    // The 80 is added even to full blocks, so 8 bytes become 16 and the padding can always be
    // removed unambiguously.
    data.push_back(0x80);
    while (data.size() % 8 != 0)
        data.push_back(0x00);
    return data;
}

void OracleIncrement(Bytes& ssc)
{
    for (int i = static_cast<int>(ssc.size()) - 1; i >= 0; --i) {
        // A byte that wraps to zero carries into the one before it: 00 FF becomes 01 00.
        if (++ssc[i] != 0)
            return;
    }
}

Bytes OracleWrapResponse(const Bytes& ksEnc, const Bytes& ksMac, const Bytes& ssc,
                         const Bytes& plain, bool withDo87, unsigned sw99)
{
    Bytes body;
    if (withDo87) {
        Bytes cipher = plain.empty() ? Bytes{} : OracleTdesCbc(true, ksEnc, OraclePad(plain));
        // The extra byte is the 01 in front of the cipher text. 120 plain bytes pad to 128, giving
        // a length of 129, written 81 81.
        std::size_t length = cipher.size() + 1;
        body.push_back(0x87);
        if (length > 0xFF)
            body.insert(body.end(), {0x82, static_cast<unsigned char>(length >> 8)});
        else if (length > 0x7F)
            body.push_back(0x81);
        body.push_back(static_cast<unsigned char>(length));
        body.push_back(0x01);
        body.insert(body.end(), cipher.begin(), cipher.end());
    }
    body.insert(body.end(), {0x99, 0x02, static_cast<unsigned char>(sw99 >> 8),
                             static_cast<unsigned char>(sw99 & 0xFF)});
    Bytes macInput = ssc;
    macInput.insert(macInput.end(), body.begin(), body.end());
    Bytes mac = OracleRetailMac(ksMac, OraclePad(macInput));
    body.insert(body.end(), {0x8E, 0x08});
    body.insert(body.end(), mac.begin(), mac.end());
    body.insert(body.end(), {0x90, 0x00});
    return body;
}

Bytes OraclePad16(Bytes data)
{
    data.push_back(0x80);
    while (data.size() % 16 != 0)
        data.push_back(0x00);
    return data;
}
