/*
 * Opens protected commands and protects responses with the keys and counter in SmKeys.
 * UnwrapCommand splits the data field into data objects, verifies the MAC, and only then decrypts
 * and rebuilds the plain APDU; WrapResponse encrypts, adds the status object and then the MAC.
 * Both advance the same counter, so they must be called in strict turn, one response for each
 * command, or the MACs of the two ends no longer agree.
 */
#include "sim/SecureMessaging.h"

#include "sim/ChipCrypto.h"
#include "sim/SmSuite.h"

namespace {

const DataObject* Find(const std::vector<DataObject>& objects, std::uint8_t tag)
{
    // With a repeated tag the first object counts. The pointer leads into the vector and holds
    // only while that stays unchanged.
    for (const auto& o : objects)
        if (o.tag == tag)
            return &o;
    return nullptr;
}

Bytes Slice(const Bytes& data, std::size_t at, std::size_t length)
{
    return Bytes(data.begin() + at, data.begin() + at + length);
}

// The plain data of DO'87' (padding indicator first) or DO'85'.
bool OpenCryptogram(const SmKeys& keys, const Bytes& c, const DataObject& o, Bytes* plain)
{
    std::size_t at = o.valueAt, length = o.length;
    if (o.tag == 0x87) {
        if (length == 0 || c[at] != 0x01)
            return false;
        // The indicator is not part of the cryptogram: a DO'87' of length 9 holds one 8-byte
        // block.
        ++at;
        --length;
    }
    if (length == 0 || length % SmBlock(keys) != 0)
        return false;
    *plain = SmDecrypt(keys, Slice(c, at, length));
    return SmUnpad(keys, plain);
}

}  // namespace

void IncrementSsc(Bytes* ssc)
{
    for (std::size_t i = ssc->size(); i-- > 0;) {
        // The carry runs from the last byte up: 00 FF becomes 01 00, and all FF wraps to zero.
        if (++(*ssc)[i] != 0)
            break;
    }
}

void AppendBerLength(Bytes* out, std::size_t length)
{
    // 7F is written as 7F, 80 as 81 80, 1234 as 82 12 34; the length must not exceed FFFF.
    if (length >= 0x100) {
        out->push_back(0x82);
        out->push_back(static_cast<std::uint8_t>(length >> 8));
    } else if (length >= 0x80) {
        out->push_back(0x81);
    }
    out->push_back(static_cast<std::uint8_t>(length));
}

bool TakeBerLength(const Bytes& data, std::size_t* at, std::size_t to, std::size_t maxBytes, std::size_t* length)
{
    std::size_t value = data[(*at)++];
    if (value > 0x80) {
        const std::size_t bytes = value - 0x80;
        // For 82 01 00 this is two length bytes, giving the value 256.
        if (bytes > maxBytes || to - *at < bytes)
            return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | data[(*at)++];
    }
    if (value > to - *at)
        return false;
    *length = value;
    return true;
}

bool SplitObjects(const Bytes& data, std::size_t from, std::size_t to, std::size_t maxLengthBytes,
                  std::vector<DataObject>* objects)
{
    std::size_t at = from;
    while (at < to) {
        DataObject o;
        o.start = at;
        o.tag = data[at++];
        // A tag at the very end has no length byte, and TakeBerLength needs one to read.
        if (at >= to)
            return false;
        std::size_t length = 0;
        if (!TakeBerLength(data, &at, to, maxLengthBytes, &length))
            return false;
        o.valueAt = at;
        o.length = length;
        objects->push_back(o);
        at += length;
    }
    return true;
}

std::uint16_t UnwrapCommand(SmKeys* keys, const Bytes& c, Bytes* plain)
{
    // Counted before any check, so a refused command uses up its step too.
    IncrementSsc(&keys->ssc);
    if (c.size() <= 5)
        return 0x6987;                      // no data field: no MAC
    // Lc in one byte, or 00 and two bytes (extended length, Le then two bytes).
    const bool extended = c[4] == 0 && c.size() > 7;
    const std::size_t from = extended ? 7 : 5;
    const std::size_t lc = extended ? std::size_t(c[5]) << 8 | c[6] : c[4];
    // The total must match exactly, with or without Le: a short Lc of 16 allows 21 or 22 bytes.
    if (lc == 0 || (c.size() != from + lc && c.size() != from + lc + (extended ? 2 : 1)))
        return 0x6700;
    std::vector<DataObject> objects;
    if (!SplitObjects(c, from, from + lc, 2, &objects))
        return 0x6988;
    const DataObject* mac = Find(objects, 0x8E);
    if (mac == nullptr)
        return 0x6987;
    if (mac->length != 8)
        return 0x6988;

    // The MAC input is the counter, the padded four header bytes with the CLA as received, SM bits
    // included, and the objects that stand before DO'8E'.
    Bytes input = keys->ssc;
    const Bytes header = SmPad(*keys, Slice(c, 0, 4));
    input.insert(input.end(), header.begin(), header.end());
    input.insert(input.end(), c.begin() + static_cast<long>(from), c.begin() + static_cast<long>(mac->start));
    // Without data objects the header's padding ends the MAC input.
    const Bytes macInput = mac->start == from ? input : SmPad(*keys, input);
    if (SmMacPadded(*keys, macInput) != Slice(c, mac->valueAt, 8))
        return 0x6988;

    Bytes data;
    const DataObject* crypto = Find(objects, 0x87);
    if (crypto == nullptr)
        crypto = Find(objects, 0x85);
    // A command without a cryptogram is no error: data stays empty and the plain form gets no Lc.
    if (crypto != nullptr && !OpenCryptogram(*keys, c, *crypto, &data))
        return 0x6988;
    if (data.size() > 0xFFFF)
        return 0x6700;

    // Le in DO'97' on two bytes asks for an extended answer: the plain
    // form is then extended throughout.
    const DataObject* le = Find(objects, 0x97);
    const bool extendedLe = le != nullptr && le->length == 2;
    *plain = {static_cast<std::uint8_t>(c[0] & ~0x0C), c[1], c[2], c[3]};
    if (!data.empty()) {
        // The plain form keeps a one-byte Lc wherever the data fits one.
        if (data.size() > 255 || extendedLe)
            plain->insert(plain->end(), {0x00, static_cast<std::uint8_t>(data.size() >> 8),
                                         static_cast<std::uint8_t>(data.size())});
        else
            plain->push_back(static_cast<std::uint8_t>(data.size()));
        plain->insert(plain->end(), data.begin(), data.end());
    }
    // With data, the 00 before Lc already marks the extended form; without data it has to be
    // written here, as in 00 B0 00 00 00 01 00 for 256 bytes.
    if (extendedLe) {
        if (data.empty())
            plain->push_back(0x00);
        plain->insert(plain->end(), {c[le->valueAt], c[le->valueAt + 1]});
    } else if (le != nullptr) {
        plain->push_back(le->length == 0 ? 0x00 : c[le->valueAt + le->length - 1]);
    }
    return 0;
}

Bytes WrapResponse(SmKeys* keys, const Bytes& data, std::uint16_t sw,
                   std::uint16_t trailer, bool corruptMac, std::uint8_t dataTag)
{
    IncrementSsc(&keys->ssc);
    Bytes body;
    if (!data.empty()) {
        const Bytes cryptogram = SmEncrypt(*keys, SmPad(*keys, data));
        body.push_back(dataTag);
        // Ten bytes under 3DES pad to 16, and the indicator makes the length 17 (hex 11); DO'85'
        // carries no indicator, so there it is 16.
        AppendBerLength(&body, cryptogram.size() + (dataTag == 0x87 ? 1 : 0));
        if (dataTag == 0x87)
            body.push_back(0x01);
        body.insert(body.end(), cryptogram.begin(), cryptogram.end());
    }
    body.insert(body.end(), {0x99, 0x02, static_cast<std::uint8_t>(sw >> 8),
                             static_cast<std::uint8_t>(sw)});
    Bytes input = keys->ssc;
    input.insert(input.end(), body.begin(), body.end());
    Bytes mac = SmMac(*keys, input);
    if (corruptMac)
        mac[7] ^= 0x01;
    body.insert(body.end(), {0x8E, 0x08});
    body.insert(body.end(), mac.begin(), mac.end());
    // The trailer lies outside the MAC; the protected status word is the one in DO'99'.
    AppendStatus(&body, trailer);
    return body;
}
