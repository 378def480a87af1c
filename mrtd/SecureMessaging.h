// Secure messaging of ICAO Doc 9303 part 11: one object holding the session
// keys and the send sequence counter, which wraps a command and unwraps and
// verifies a response. The cipher suite (3DES after BAC, AES after PACE) is
// a subclass; the wrapping itself is the same for every suite.
#pragma once

#include <cstdint>
#include <vector>

constexpr unsigned SM_SSC_LENGTH = 8;
// Room for a wrapped command: header, Lc, DO'87'/'85', DO'97', DO'8E', Le.
constexpr unsigned SM_COMMAND_SIZE = 300;
// Most plain bytes a protected command may carry (one-byte Lc once wrapped).
constexpr unsigned SM_MAX_DATA = 223;
// Most plain bytes of a protected command in the extended length form
// (chip authentication with a 2048-bit DH key, a long CV certificate), and
// the room its wrapped form needs.
constexpr unsigned SM_MAX_EXTENDED_DATA = 1024;
constexpr unsigned SM_EXTENDED_COMMAND_SIZE = 1100;
// Longest protected response Unwrap takes (an extended READ BINARY's).
constexpr std::uint32_t SM_MAX_RESPONSE = 65536 + 2;

// Adds 1 to the big-endian counter; all FF wraps to all 00.
void SmIncrementSsc(unsigned char* ssc, unsigned length);
inline void SmIncrementSsc(unsigned char ssc[SM_SSC_LENGTH])
{
    SmIncrementSsc(ssc, SM_SSC_LENGTH);
}

// Walks one-byte-tag data objects from offset 0 (lengths 00..7F, or 81 to
// 83 and that many bytes; 80 and 84 up end the walk). 0 with the value and
// its length when the tag is found with its whole value inside the
// response; 1 otherwise. Never reads
// past responseLength. offset (optional) receives where the object starts.
int SmFindDataObject(const unsigned char* response, std::uint32_t responseLength, unsigned char tag,
                     const unsigned char** value, std::uint32_t* valueLength,
                     std::uint32_t* offset = nullptr);

// Appends 80 00.. to a multiple of block; returns the padded length. data
// must have room for length + block bytes.
unsigned SmPad(unsigned char* data, unsigned length, unsigned block = 8);

// Drops trailing 00 bytes, then one 80 if it is last; returns what is left.
unsigned SmUnpad(const unsigned char* data, unsigned length);

// Time-independent comparison of two MACs: 0 when equal.
int SmCompareMac(const unsigned char* a, const unsigned char* b, unsigned length);

// What a verified response carried.
struct SmResponse {
    int status = 0x9000;      // DO'99' when present, else 0x9000; 1 malformed
    bool hasData = false;     // DO'87' or DO'85' was present
    unsigned length = 0;      // plain bytes of the data object
};

class CSecureMessaging {
public:
    CSecureMessaging(std::vector<unsigned char> ksEnc, std::vector<unsigned char> ksMac,
                     std::vector<unsigned char> ssc);
    virtual ~CSecureMessaging();
    CSecureMessaging(const CSecureMessaging&) = delete;
    CSecureMessaging& operator=(const CSecureMessaging&) = delete;

    // Advances the counter and builds the protected form of a command
    // (header CLA INS P1 P2 as in the plain command; le 0: none, 256: 00).
    // 0 with command/commandLength (SM_COMMAND_SIZE room), 1 when the data
    // is longer than SM_MAX_DATA, le above 256, or the MAC fails.
    int Wrap(const unsigned char header[4], const unsigned char* data, unsigned dataLength,
             unsigned le, unsigned char* command, unsigned* commandLength);
    // The same for up to SM_MAX_EXTENDED_DATA bytes (SM_EXTENDED_COMMAND_SIZE
    // room): a command whose data objects do not fit a one-byte Lc goes in
    // the extended length form (Lc 00 xx xx, Le 00 00); shorter ones exactly
    // as Wrap sends them.
    int WrapExtended(const unsigned char header[4], const unsigned char* data, unsigned dataLength,
                     unsigned le, unsigned char* command, unsigned* commandLength);
    // A command whose answer may exceed a short response (an extended READ
    // BINARY): le up to 65536, in DO'97' on two bytes above 256, and the
    // command in the extended length form (Le 00 00) whatever its data.
    int WrapLongResponse(const unsigned char header[4], const unsigned char* data, unsigned dataLength,
                         unsigned le, unsigned char* command, unsigned* commandLength);

    // Advances the counter and verifies a response (status bytes included)
    // answered 9000. Only the data objects before DO'8E', which its MAC
    // covers, are looked at. 0 with the plain data in plain (capacity) and
    // what the response held in *out; 1 when DO'8E' is missing or wrong, a
    // data object is malformed, or the plain data exceeds capacity.
    int Unwrap(const unsigned char* response, std::uint32_t length, unsigned char* plain,
               unsigned capacity, SmResponse* out);

    const std::vector<unsigned char>& KsEnc() const { return m_ksEnc; }
    const std::vector<unsigned char>& KsMac() const { return m_ksMac; }
    const std::vector<unsigned char>& Ssc() const { return m_ssc; }

protected:
    // Cipher block size: 8 (3DES) or 16 (AES); also the padding block.
    virtual unsigned BlockSize() const = 0;
    // CBC in place with the suite's chaining value for the current counter.
    virtual void Encrypt(unsigned char* data, unsigned length) = 0;
    virtual void Decrypt(unsigned char* data, unsigned length) = 0;
    // 8-byte MAC over input, already padded to the block size; 0, or 1
    // when the cipher library fails.
    virtual int Mac(const unsigned char* input, unsigned length, unsigned char mac[8]) = 0;

    std::vector<unsigned char> m_ksEnc;
    std::vector<unsigned char> m_ksMac;
    std::vector<unsigned char> m_ssc;

private:
    int WrapUpTo(unsigned maxData, const unsigned char header[4], const unsigned char* data,
                 unsigned dataLength, unsigned le, unsigned char* command, unsigned* commandLength,
                 bool longResponse = false);
    int OpenData(const unsigned char* value, std::uint32_t length, bool indicator,
                 unsigned char* plain, unsigned capacity, unsigned* plainLength);
};
