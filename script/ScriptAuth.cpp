// The authentication statements: keys and challenges come from the script
// line; nothing is stored in the program.
#include "script/RFScriptCos.h"

#include "crypto/Des.h"
#include "crypto/Hex.h"
#include "crypto/Sm4.h"

#include <cstring>

namespace {

constexpr unsigned char kGetChallenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
constexpr unsigned char kInternalAuthenticate[5] = {0x00, 0x88, 0x00, 0x00, 0x08};
constexpr int kChallengeSize = 8;
constexpr int kHeaderSize = 5;
constexpr int kKeySize = 16;
constexpr DWORD kAuthCommandSize = kHeaderSize + kChallengeSize;

// Cuts the next argument (up to one of seps) out of the line and converts
// it into exactly size bytes at out.
bool ReadArgument(const std::string& line, const char* seps, int& pos, unsigned char* out, int size)
{
    const std::string text = Tokenize(line, seps, pos);
    int count = 0;
    return HexToBytes(text, out, size, &count) == 0 && count == size;
}

// Key material is not left on the stack after a statement.
void Wipe(unsigned char* bytes, std::size_t size)
{
    volatile unsigned char* p = bytes;
    while (size--)
        *p++ = 0;
}

// The statement's two arguments after its name: the command header into
// header, then the key; false (the key wiped) when either is not exactly
// its size in hex.
bool ReadHeaderAndKey(const std::string& line, unsigned char* header, unsigned char (&key)[kKeySize])
{
    int pos = 0;
    Tokenize(line, "(", pos);
    if (ReadArgument(line, ",", pos, header, kHeaderSize) && ReadArgument(line, ")", pos, key, kKeySize))
        return true;
    Wipe(key, sizeof key);
    return false;
}

} // namespace

int CRFScriptCos::ExecInAuth(const char* line)
{
    const std::string text = line ? line : "";
    int pos = 0;
    Tokenize(text, "(", pos);   // the statement name
    unsigned char challenge[kChallengeSize];
    if (!ReadArgument(text, ")", pos, challenge, kChallengeSize))
        return 2;
    std::memcpy(m_sendBuf, kInternalAuthenticate, sizeof kInternalAuthenticate);
    std::memcpy(m_sendBuf + sizeof kInternalAuthenticate, challenge, kChallengeSize);
    m_sendLen = sizeof kInternalAuthenticate + kChallengeSize;
    const LONG rc = Transmit();
    if (rc != SCARD_S_SUCCESS)
        return static_cast<int>(rc);
    return FinalStatus();
}

int CRFScriptCos::ExecExAuth(const char* line)
{
    const std::string text = line ? line : "";
    std::memcpy(m_sendBuf, kGetChallenge, sizeof kGetChallenge);
    m_sendLen = sizeof kGetChallenge;
    LogExchange("-> ", m_sendBuf, m_sendLen);
    LONG rc = Transmit();
    if (rc != SCARD_S_SUCCESS)
        return static_cast<int>(rc);
    LogExchange("<- ", m_recvBuf, m_recvLen);

    // The first eight bytes of the receive buffer are the challenge, whatever
    // the response's length.
    unsigned char key[kKeySize];
    if (!ReadHeaderAndKey(text, m_sendBuf, key))
        return 2;
    TripleDesCryptBlock(DES_ENCRYPT, m_recvBuf, key);
    Wipe(key, sizeof key);
    std::memcpy(m_sendBuf + kHeaderSize, m_recvBuf, kChallengeSize);
    m_sendLen = kAuthCommandSize;
    LogExchange("-> ", m_sendBuf, m_sendLen);
    rc = Transmit();
    if (rc != SCARD_S_SUCCESS)
        return static_cast<int>(rc);
    LogExchange("<- ", m_recvBuf, m_recvLen);
    return FinalStatus();
}

int CRFScriptCos::ExecExAuthSM4(const char* line)
{
    const std::string text = line ? line : "";
    std::memcpy(m_sendBuf, kGetChallenge, sizeof kGetChallenge);
    m_sendLen = sizeof kGetChallenge;
    LONG rc = Transmit();
    if (rc != SCARD_S_SUCCESS)
        return static_cast<int>(rc);

    unsigned char key[kKeySize];
    if (!ReadHeaderAndKey(text, m_sendBuf, key))
        return 2;
    // One block: the challenge, then eight zero bytes; the 16-byte result
    // is folded to 8 by XOR of its halves.
    std::memset(m_recvBuf + kChallengeSize, 0, kChallengeSize);
    SM4EncryptBlock(key, m_recvBuf, m_recvBuf);
    Wipe(key, sizeof key);
    for (int i = 0; i < kChallengeSize; ++i)
        m_sendBuf[kHeaderSize + i] = m_recvBuf[i] ^ m_recvBuf[i + kChallengeSize];
    m_sendLen = kAuthCommandSize;
    rc = Transmit();
    if (rc != SCARD_S_SUCCESS)
        return static_cast<int>(rc);
    return FinalStatus();
}
