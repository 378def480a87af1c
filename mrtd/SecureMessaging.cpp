// Counter, data-object walk, padding, and the wrap and unwrap that every
// cipher suite shares.
#include "mrtd/SecureMessaging.h"

#include "mrtd/Der.h"
#include "mrtd/RFPassport.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

// Protects commands and opens responses with one set of session keys and one counter, leaving
// cipher and MAC to the subclass. The three public wrap methods end in WrapUpTo; Unwrap checks the
// MAC before OpenData decrypts anything. Both directions step m_ssc before using it, so commands
// and responses must pass through in the order they are exchanged, or the counter stops matching
// the chip's. The free functions here supply the counter step, object lookup, padding and MAC
// comparison that both directions build on.
void SmIncrementSsc(unsigned char* ssc, unsigned length)
{
    // The carry runs from the last byte to the left: 01 FF becomes 02 00, and the first byte that
    // is not FF ends it.
    for (int i = static_cast<int>(length) - 1; i >= 0; --i) {
        if (ssc[i] != 0xFF) {
            ++ssc[i];
            return;
        }
        ssc[i] = 0x00;
    }
}

namespace {

constexpr unsigned MAC_LENGTH = 8;
constexpr unsigned MAX_BLOCK = 16;
// A counter may hold at most this many bytes, because WrapUpTo and Unwrap copy it to the front of
// buffers sized for it.
constexpr unsigned MAX_SSC = 16;

// Tag and a BER length of one to three bytes; returns the bytes written.
unsigned PutHeader(unsigned char* out, unsigned char tag, unsigned length)
{
    out[0] = tag;
    // The shortest form is chosen: 127 is written 7F, 200 is 81 C8 and 1041 is 82 04 11. Two
    // length bytes are the most it writes, so length must stay below 65536.
    if (length < 0x80) {
        out[1] = static_cast<unsigned char>(length);
        return 2;
    }
    if (length < 0x100) {
        out[1] = 0x81;
        out[2] = static_cast<unsigned char>(length);
        return 3;
    }
    out[1] = 0x82;
    out[2] = static_cast<unsigned char>(length >> 8);
    out[3] = static_cast<unsigned char>(length & 0xFF);
    return 4;
}

} // namespace

int SmFindDataObject(const unsigned char* response, std::uint32_t responseLength, unsigned char tag,
                     const unsigned char** value, std::uint32_t* valueLength, std::uint32_t* offset)
{
    std::uint32_t pos = 0;
    while (pos < responseLength) {
        // DerNext moves pos past the object, so its start is kept first. Unwrap uses that offset
        // as the number of bytes the MAC covers.
        const std::uint32_t at = pos;
        DerElement object;
        if (!DerNext(response, responseLength, &pos, &object))
            return 1;
        // The first object with the tag wins; a later duplicate is not reached. The value is
        // handed out as a pointer, so the response must outlive its use.
        if (object.tag == tag) {
            *value = object.value;
            *valueLength = object.length;
            if (offset != nullptr)
                *offset = at;
            return 0;
        }
    }
    return 1;
}

unsigned SmPad(unsigned char* data, unsigned length, unsigned block)
{
    // The 80 is added even to data that already fills its blocks: 16 bytes with block 8 become 24.
    // That is why callers need a whole spare block of room.
    data[length++] = 0x80;
    while (length % block != 0)
        data[length++] = 0x00;
    return length;
}

unsigned SmUnpad(const unsigned char* data, unsigned length)
{
    // Zeros that belong to the data survive because they stand before the 80: 41 00 80 00 00 gives
    // 41 00. Input of zeros alone gives length 0.
    while (length > 0 && data[length - 1] == 0x00)
        --length;
    if (length > 0 && data[length - 1] == 0x80)
        --length;
    return length;
}

int SmCompareMac(const unsigned char* a, const unsigned char* b, unsigned length)
{
    // An ordinary memcmp may stop at the first difference, and its timing would then tell how many
    // leading bytes matched.
    return CRYPTO_memcmp(a, b, length) == 0 ? 0 : 1;
}

CSecureMessaging::CSecureMessaging(std::vector<unsigned char> ksEnc,
                                   std::vector<unsigned char> ksMac,
                                   std::vector<unsigned char> ssc)
    : m_ksEnc(std::move(ksEnc)), m_ksMac(std::move(ksMac)), m_ssc(std::move(ssc))
{
}

CSecureMessaging::~CSecureMessaging()
{
    // A plain memset on memory about to be freed may be optimised away; explicit_bzero is not.
    explicit_bzero(m_ksEnc.data(), m_ksEnc.size());
    explicit_bzero(m_ksMac.data(), m_ksMac.size());
}

int CSecureMessaging::Wrap(const unsigned char header[4], const unsigned char* data,
                           unsigned dataLength, unsigned le, unsigned char* command,
                           unsigned* commandLength)
{
    // With 223 bytes the padded data is 224, DO'87' takes 228, DO'97' 3 and DO'8E' 10, so Lc is
    // 241 and still fits one byte.
    return WrapUpTo(SM_MAX_DATA, header, data, dataLength, le, command, commandLength);
}

int CSecureMessaging::WrapExtended(const unsigned char header[4], const unsigned char* data,
                                   unsigned dataLength, unsigned le, unsigned char* command,
                                   unsigned* commandLength)
{
    return WrapUpTo(SM_MAX_EXTENDED_DATA, header, data, dataLength, le, command, commandLength);
}

int CSecureMessaging::WrapLongResponse(const unsigned char header[4], const unsigned char* data,
                                       unsigned dataLength, unsigned le, unsigned char* command,
                                       unsigned* commandLength)
{
    // The last argument forces the extended form even for a small Lc, since a one-byte outer Le
    // could not ask for more than 256 bytes.
    return WrapUpTo(SM_MAX_DATA, header, data, dataLength, le, command, commandLength, true);
}

int CSecureMessaging::WrapUpTo(unsigned maxData, const unsigned char header[4], const unsigned char* data,
                               unsigned dataLength, unsigned le, unsigned char* command,
                               unsigned* commandLength, bool longResponse)
{
    // This comes before the counter step, so a refused call leaves m_ssc as it was. The second
    // test protects the fixed buffers whatever maxData is passed.
    if (dataLength > maxData || dataLength > SM_MAX_EXTENDED_DATA || le > (longResponse ? 65536u : 256u))
        return 1;
    const unsigned block = BlockSize();
    SmIncrementSsc(m_ssc.data(), static_cast<unsigned>(m_ssc.size()));

    // Data objects: DO'87' (indicator 01) or, for an odd INS, DO'85', with
    // the padded data encrypted; DO'97' with Le.
    unsigned char objects[SM_MAX_EXTENDED_DATA + MAX_BLOCK + 16];
    unsigned length = 0;
    if (dataLength > 0) {
        unsigned char cipher[SM_MAX_EXTENDED_DATA + MAX_BLOCK];
        std::memcpy(cipher, data, dataLength);
        const unsigned padded = SmPad(cipher, dataLength, block);
        Encrypt(cipher, padded);
        const bool odd = (header[1] & 0x01) != 0;
        // The extra 1 counts the indicator byte: 8 data bytes pad to 16 with block 8, so an even
        // INS gives 87 11 01 and then the cipher text.
        length += PutHeader(objects, odd ? 0x85 : 0x87, odd ? padded : padded + 1);
        if (!odd)
            objects[length++] = 0x01;
        std::memcpy(objects + length, cipher, padded);
        length += padded;
        explicit_bzero(cipher, sizeof cipher);
    }
    if (le > 256) {
        // 65536 is 00 00, as in an extended Le.
        objects[length++] = 0x97;
        objects[length++] = 0x02;
        objects[length++] = static_cast<unsigned char>((le >> 8) & 0xFF);
        objects[length++] = static_cast<unsigned char>(le & 0xFF);
    } else if (le > 0) {
        objects[length++] = 0x97;
        objects[length++] = 0x01;
        // The mask turns 256 into 00, the one-byte way to ask for 256; 223 stays DF.
        objects[length++] = static_cast<unsigned char>(le & 0xFF);
    }

    // MAC over ssc || masked header padded || data objects padded.
    unsigned char input[MAX_SSC + MAX_BLOCK + sizeof objects + MAX_BLOCK];
    unsigned macLength = static_cast<unsigned>(m_ssc.size());
    std::memcpy(input, m_ssc.data(), macLength);
    // The masked class byte goes both into the command and into the MAC input; the two must stay
    // identical for the chip to reach the same MAC.
    command[0] = static_cast<unsigned char>(header[0] | 0x0C);
    std::memcpy(command + 1, header + 1, 3);
    std::memcpy(input + macLength, command, 4);
    // Padding is counted from the start of input, counter included. The header gets a block of its
    // own only if the counter fills whole blocks: 8 + 4 grows to 16 with block 8, 16 + 4 to 32
    // with block 16.
    macLength = SmPad(input, macLength + 4, block);
    // Without data objects no second padding is added, as it would append a whole extra block and
    // change the MAC.
    if (length > 0) {
        std::memcpy(input + macLength, objects, length);
        macLength = SmPad(input, macLength + length, block);
    }

    // Lc covers the data objects and DO'8E' with its tag, length and 8 MAC bytes, so a command
    // without objects has Lc 10.
    const unsigned lc = length + 2 + MAC_LENGTH;
    const bool extended = lc > 255 || longResponse;
    unsigned at = 4;
    // A leading 00 announces the two-byte Lc: 300 is sent as 00 01 2C. The closing Le must then
    // have two bytes as well.
    if (extended) {
        command[at++] = 0x00;
        command[at++] = static_cast<unsigned char>(lc >> 8);
    }
    command[at++] = static_cast<unsigned char>(lc & 0xFF);
    std::memcpy(command + at, objects, length);
    at += length;
    command[at++] = 0x8E;
    command[at++] = MAC_LENGTH;
    // A failure here comes after the counter step, and commandLength is left unset.
    if (Mac(input, macLength, command + at) != 0)
        return 1;
    at += MAC_LENGTH;
    command[at++] = 0x00;
    if (extended)
        command[at++] = 0x00;
    *commandLength = at;
    return 0;
}

int CSecureMessaging::Unwrap(const unsigned char* response, std::uint32_t length,
                             unsigned char* plain, unsigned capacity, SmResponse* out)
{
    *out = SmResponse{};
    const unsigned block = BlockSize();
    // The counter moves even if the response is then rejected, so calling Unwrap again on the same
    // bytes checks against a different counter.
    SmIncrementSsc(m_ssc.data(), static_cast<unsigned>(m_ssc.size()));

    const unsigned char* mac = nullptr;
    std::uint32_t macSize = 0;
    std::uint32_t covered = 0;
    // covered is the offset of DO'8E': a response with just 99 02 90 00 before it gives 4. Its
    // upper limit also bounds the heap buffer below.
    if (SmFindDataObject(response, length, 0x8E, &mac, &macSize, &covered) != 0 ||
        macSize != MAC_LENGTH || covered > SM_MAX_RESPONSE)
        return 1;
    // A short response on the stack as ever; an extended one on the heap.
    unsigned char shortInput[MAX_SSC + PASSPORT_RESPONSE_SIZE + MAX_BLOCK];
    std::vector<unsigned char> longInput;
    unsigned char* input = shortInput;
    if (covered > PASSPORT_RESPONSE_SIZE) {
        longInput.resize(MAX_SSC + covered + MAX_BLOCK);
        input = longInput.data();
    }
    unsigned inputLength = static_cast<unsigned>(m_ssc.size());
    std::memcpy(input, m_ssc.data(), inputLength);
    std::memcpy(input + inputLength, response, covered);
    inputLength = SmPad(input, inputLength + covered, block);
    unsigned char expected[MAC_LENGTH];
    if (Mac(input, inputLength, expected) != 0 || SmCompareMac(expected, mac, MAC_LENGTH) != 0)
        return 1;

    // From here on only the bytes the MAC covers.
    const unsigned char* value = nullptr;
    std::uint32_t size = 0;
    // A DO'99' that is not two bytes long sets status 1 but does not fail the call, so callers
    // must look at out->status as well as the return value.
    if (SmFindDataObject(response, covered, 0x99, &value, &size) == 0)
        out->status = size == 2 ? value[0] * 256 + value[1] : 1;
    if (SmFindDataObject(response, covered, 0x87, &value, &size) == 0) {
        // Set before decryption, so it can be true although OpenData fails. If both objects are
        // present, DO'87' is the one opened.
        out->hasData = true;
        return OpenData(value, size, true, plain, capacity, &out->length);
    }
    if (SmFindDataObject(response, covered, 0x85, &value, &size) == 0) {
        out->hasData = true;
        return OpenData(value, size, false, plain, capacity, &out->length);
    }
    return 0;
}

int CSecureMessaging::OpenData(const unsigned char* value, std::uint32_t length, bool indicator,
                               unsigned char* plain, unsigned capacity, unsigned* plainLength)
{
    // DO'87' starts with the padding-content indicator (not examined).
    if (indicator) {
        if (length < 1)
            return 1;
        ++value;
        --length;
    }
    // CBC needs whole blocks. Length 0 passes and yields no plain bytes.
    if (length % BlockSize() != 0 || length > SM_MAX_RESPONSE)
        return 1;
    unsigned char shortClear[PASSPORT_RESPONSE_SIZE];
    std::vector<unsigned char> longClear;
    unsigned char* clear = shortClear;
    if (length > sizeof shortClear) {
        longClear.resize(length);
        clear = longClear.data();
    }
    std::memcpy(clear, value, length);
    Decrypt(clear, length);
    const unsigned size = SmUnpad(clear, length);
    int result = 1;
    // The capacity is held against the unpadded size, so 223 bytes sent as 224 fit a buffer of
    // 223. If they do not fit, plain stays untouched.
    if (size <= capacity) {
        std::memcpy(plain, clear, size);
        *plainLength = size;
        result = 0;
    }
    // Success and overflow both come through here, so the decrypted copy is wiped before either
    // return.
    explicit_bzero(clear, length > sizeof shortClear ? length : sizeof shortClear);
    return result;
}
