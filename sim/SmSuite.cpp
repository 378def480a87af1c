/*
 * Pads, encrypts and MACs secure messaging data under the suite that keys.aes selects, so callers
 * need no branch of their own. Nothing is kept between calls: the AES chaining value is derived
 * from keys.ssc each time, so the counter must already hold the current message's value.
 */
#include "sim/SmSuite.h"

#include "sim/AesCrypto.h"
#include "sim/ChipCrypto.h"

std::size_t SmBlock(const SmKeys& keys)
{
    return keys.aes ? 16 : 8;
}

Bytes SmPad(const SmKeys& keys, Bytes data)
{
    // The marker is added even to aligned data: 16 bytes grow to 32 under AES.
    data.push_back(0x80);
    while (data.size() % SmBlock(keys) != 0)
        data.push_back(0x00);
    return data;
}

bool SmUnpad(const SmKeys& keys, Bytes* data)
{
    std::size_t end = data->size();
    while (end > 0 && (*data)[end - 1] == 0x00)
        --end;
    // Up to block size minus one zeros may follow the marker: with 8-byte blocks, 80 and seven
    // zeros pass, 80 and eight do not.
    if (end == 0 || (*data)[end - 1] != 0x80 || data->size() - end >= SmBlock(keys))
        return false;
    data->resize(end - 1);
    return true;
}

namespace {

Bytes AesIv(const SmKeys& keys)
{
    return AesCbcEncrypt(keys.ksEnc, Bytes(16, 0), keys.ssc);
}

}  // namespace

Bytes SmEncrypt(const SmKeys& keys, const Bytes& padded)
{
    return keys.aes ? AesCbcEncrypt(keys.ksEnc, AesIv(keys), padded) : TdesCbcEncrypt(keys.ksEnc, padded);
}

Bytes SmDecrypt(const SmKeys& keys, const Bytes& cipher)
{
    return keys.aes ? AesCbcDecrypt(keys.ksEnc, AesIv(keys), cipher) : TdesCbcDecrypt(keys.ksEnc, cipher);
}

Bytes SmMacPadded(const SmKeys& keys, const Bytes& padded)
{
    if (!keys.aes)
        return RetailMac(keys.ksMac, padded);
    Bytes mac = AesCmac(keys.ksMac, padded);
    mac.resize(8);
    return mac;
}
