/*
 * Plays the terminal in a BAC exchange and in the secure messaging after it, with the cryptography
 * done by the OpenSSL oracle. Authenticate fills a TerminalKeys with two session keys and an
 * 8-byte counter, which WrapCommand and UnwrapResponse then share. Both step the counter before
 * they compute a MAC, so they must alternate strictly, one unwrap for each wrap, or the MACs of
 * the two sides stop matching.
 */
#include "tests/sim/TerminalSm.h"

#include "tests/support/OpenSslOracle.h"

namespace {

// At least one byte is always added: 5 bytes become 8, but 8 become 16, so the padding can be
// removed without ambiguity.
ByteVec Pad(ByteVec data)
{
    data.push_back(0x80);
    while (data.size() % 8)
        data.push_back(0);
    return data;
}

// Counts big-endian: the carry moves left only while a byte wraps to zero, so 00 FF becomes 01 00.
void Increment(ByteVec* ssc)
{
    for (std::size_t i = ssc->size(); i-- > 0;)
        if (++(*ssc)[i] != 0)
            break;
}

ByteVec Cat(ByteVec a, const ByteVec& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The range is not checked: at + n must not exceed the size of v.
ByteVec Part(const ByteVec& v, std::size_t at, std::size_t n)
{
    return ByteVec(v.begin() + at, v.begin() + at + n);
}

}  // namespace

ByteVec MacOf(const ByteVec& key, const ByteVec& data)
{
    return OracleRetailMac(key, Pad(data));
}

ByteVec DeriveBacKey(const ByteVec& seed16, unsigned char counter)
{
    ByteVec key = OracleSha1(Cat(Part(seed16, 0, 16), {0, 0, 0, counter}));
    key.resize(16);
    // DES keys carry odd parity in bit 0: 0x06 has two ones in its upper seven bits and becomes
    // 0x07, while 0x03 has one and becomes 0x02.
    for (auto& b : key) {
        int ones = 0;
        for (int bit = 1; bit < 8; ++bit)
            ones += (b >> bit) & 1;
        b = static_cast<unsigned char>((b & 0xFE) | (ones % 2 == 0 ? 1 : 0));
    }
    return key;
}

unsigned Authenticate(CPcscClient* client, const std::string& mrzKey, const ByteVec& rndIfd,
                      const ByteVec& kIfd, TerminalKeys* keys)
{
    auto sw = [](const ByteVec& r) { return r.size() < 2 ? 0u : unsigned(r[r.size() - 2]) << 8 | r.back(); };
    ByteVec r = client->Transmit(Hex("00A4040C07A0000002471001"));
    if (sw(r) != 0x9000)
        return sw(r);
    r = client->Transmit(Hex("0084000008"));
    if (sw(r) != 0x9000 || r.size() != 10)
        return sw(r);
    const ByteVec rndIcc = Part(r, 0, 8);
    const ByteVec seed = Part(OracleSha1(ByteVec(mrzKey.begin(), mrzKey.end())), 0, 16);
    const ByteVec kEnc = DeriveBacKey(seed, 1), kMac = DeriveBacKey(seed, 2);
    // 8 + 8 + 16 bytes make 32, whole DES blocks, so nothing is padded; with the 8-byte MAC that
    // gives the Lc of 0x28.
    const ByteVec eIfd = OracleTdesCbc(true, kEnc, Cat(Cat(rndIfd, rndIcc), kIfd));
    ByteVec command = Cat(Hex("0082000028"), Cat(eIfd, MacOf(kMac, eIfd)));
    command.push_back(0x28);
    r = client->Transmit(command);
    if (sw(r) != 0x9000 || r.size() != 42)
        return sw(r);
    const ByteVec eIcc = Part(r, 0, 32);
    // 0x1201 is produced here, not sent by the card, and tells a MAC mismatch from a card error.
    if (MacOf(kMac, eIcc) != Part(r, 32, 8))
        return 0x1201;
    const ByteVec plain = OracleTdesCbc(false, kEnc, eIcc);
    ByteVec seedS(16);
    // The card's key half starts at byte 16, after the two 8-byte nonces.
    for (int i = 0; i < 16; ++i)
        seedS[i] = kIfd[i] ^ plain[16 + i];
    keys->ksEnc = DeriveBacKey(seedS, 1);
    keys->ksMac = DeriveBacKey(seedS, 2);
    keys->ssc = Cat(Part(rndIcc, 4, 4), Part(rndIfd, 4, 4));
    return 0x9000;
}

ByteVec WrapCommand(TerminalKeys* keys, const ByteVec& plain)
{
    ByteVec header = {static_cast<unsigned char>(plain[0] | 0x0C), plain[1], plain[2], plain[3]};
    ByteVec objects;
    std::size_t leAt = 4;
    // Five bytes or fewer carry no data, so a byte at index 4 is Le. With Lc 2 the data ends at
    // index 7, and Le is present only if an eighth byte follows.
    if (plain.size() > 5) {
        const std::size_t lc = plain[4];
        const ByteVec ct = OracleTdesCbc(true, keys->ksEnc, Pad(Part(plain, 5, lc)));
        // The length also counts the 0x01 padding indicator: 2 data bytes encrypt to 8, giving 87
        // 09 01 and the ciphertext.
        objects = Cat({0x87, static_cast<unsigned char>(ct.size() + 1), 0x01}, ct);
        leAt = 5 + lc;
    }
    if (plain.size() > leAt)
        objects = Cat(objects, {0x97, 0x01, plain[leAt]});
    Increment(&keys->ssc);
    const ByteVec mac = MacOf(keys->ksMac, Cat(Cat(keys->ssc, Pad(header)), objects));
    objects = Cat(objects, Cat({0x8E, 0x08}, mac));
    ByteVec command = Cat(header, {static_cast<unsigned char>(objects.size())});
    command = Cat(command, objects);
    command.push_back(0x00);
    return command;
}

OpenedResponse UnwrapResponse(TerminalKeys* keys, const ByteVec& response)
{
    OpenedResponse out;
    // The counter moves even when the response turns out too short to parse, which keeps it in
    // step with the commands.
    Increment(&keys->ssc);
    if (response.size() < 2)
        return out;
    const std::size_t end = response.size() - 2;
    std::size_t at = 0, macAt = 0;
    ByteVec mac;
    while (at + 2 <= end) {
        const unsigned char tag = response[at];
        std::size_t length = response[at + 1], header = 2;
        if (length == 0x81) {
            length = response[at + 2];
            header = 3;
        } else if (length == 0x82) {
            length = std::size_t(response[at + 2]) << 8 | response[at + 3];
            header = 4;
        }
        const std::size_t value = at + header;
        if (value + length > end)
            return out;
        if (tag == 0x87) {
            out.hasData = true;
            ByteVec plain = OracleTdesCbc(false, keys->ksEnc, Part(response, value + 1, length - 1));
            while (!plain.empty() && plain.back() == 0)
                plain.pop_back();
            if (!plain.empty() && plain.back() == 0x80)
                plain.pop_back();
            out.data = plain;
        } else if (tag == 0x99 && length == 2) {
            out.sw99 = unsigned(response[value]) << 8 | response[value + 1];
        } else if (tag == 0x8E) {
            // The MAC covers the bytes before its own object, so its start is kept.
            macAt = at;
            mac = Part(response, value, length);
        }
        at = value + length;
    }
    out.macOk = !mac.empty() && MacOf(keys->ksMac, Cat(keys->ssc, Part(response, 0, macAt))) == mac;
    return out;
}
