// DES block, two-key triple DES (K1, K2, K1), CBC and the retail MAC.
#include "crypto/Des.h"

#include "crypto/DesCore.h"

#include <cstdint>
#include <cstring>

namespace {

// One triple-DES block in the working form (no IP/FP between the stages).
std::uint64_t TripleDesEncrypt(std::uint64_t halves, const CTripleDesKey& keys)
{
    halves = DesEncryptRounds(halves, keys.K1());
    halves = DesDecryptRounds(halves, keys.K2());
    return DesEncryptRounds(halves, keys.K1());
}

std::uint64_t TripleDesDecrypt(std::uint64_t halves, const CTripleDesKey& keys)
{
    halves = DesDecryptRounds(halves, keys.K1());
    halves = DesEncryptRounds(halves, keys.K2());
    return DesDecryptRounds(halves, keys.K1());
}

std::uint64_t LoadBlock(const unsigned char* block)
{
    std::uint64_t value = 0;
    for (int j = 0; j < 8; ++j)
        value = (value << 8) | block[j];
    return value;
}

void StoreBlock(std::uint64_t value, unsigned char* block)
{
    for (int j = 7; j >= 0; --j) {
        block[j] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

void CbcEncrypt(std::uint64_t& chain, const CTripleDesKey& keys, unsigned blocks, unsigned char* data)
{
    unsigned char mixed[8];
    for (unsigned i = 0; i < blocks; ++i, data += 8) {
        StoreBlock(LoadBlock(data) ^ chain, mixed);
        DesFinalPermutation(TripleDesEncrypt(DesInitialPermutation(mixed), keys), data);
        chain = LoadBlock(data);
    }
}

void CbcDecrypt(std::uint64_t& chain, const CTripleDesKey& keys, unsigned blocks, unsigned char* data)
{
    unsigned char plain[8];
    for (unsigned i = 0; i < blocks; ++i, data += 8) {
        const std::uint64_t cipher = LoadBlock(data);
        DesFinalPermutation(TripleDesDecrypt(DesInitialPermutation(data), keys), plain);
        StoreBlock(LoadBlock(plain) ^ chain, data);
        chain = cipher;
    }
}

} // namespace

void DesCryptBlock(unsigned char* block, int mode, const unsigned char* key)
{
    DesKeySchedule schedule;
    DesExpandKey(key, schedule);
    const std::uint64_t halves = DesInitialPermutation(block);
    DesFinalPermutation(mode == DES_ENCRYPT ? DesEncryptRounds(halves, schedule)
                                            : DesDecryptRounds(halves, schedule),
                        block);
}

CTripleDesKey::CTripleDesKey(const unsigned char* key)
{
    DesExpandKey(key, m_k1);
    DesExpandKey(key + 8, m_k2);
}

CTripleDesKey::~CTripleDesKey()
{
    explicit_bzero(&m_k1, sizeof m_k1);
    explicit_bzero(&m_k2, sizeof m_k2);
}

int TripleDesCryptBlock(int flag, unsigned char* block, const unsigned char* key)
{
    const CTripleDesKey keys(key);
    const std::uint64_t halves = DesInitialPermutation(block);
    DesFinalPermutation((flag & 1) ? TripleDesEncrypt(halves, keys) : TripleDesDecrypt(halves, keys),
                        block);
    return 0;
}

unsigned char TripleDesCbc(int flag, unsigned char* chain, const unsigned char* key,
                           unsigned length, unsigned char* data)
{
    return TripleDesCbc(flag, chain, CTripleDesKey(key), length, data);
}

unsigned char TripleDesCbc(int flag, unsigned char* chain, const CTripleDesKey& keys, unsigned length,
                           unsigned char* data)
{
    if (length % 8 != 0)
        return 0xFF;
    if (length == 0)
        return 0;
    std::uint64_t chainValue = LoadBlock(chain);
    if (flag & 1)
        CbcEncrypt(chainValue, keys, length / 8, data);
    else
        CbcDecrypt(chainValue, keys, length / 8, data);
    StoreBlock(chainValue, chain);
    return 0;
}

// ISO/IEC 9797-1 MAC algorithm 3: CBC with K1 over the blocks, then D(K2)
// and E(K1) on the last value. IP is linear over XOR, and the rounds leave
// a value in exactly the form IP would give for the next block, so the
// chaining runs in the working form and only the result goes through IP^-1.
// Every caller pads to whole blocks; should a trailing partial block come,
// it is completed with zero bytes so that every byte given is covered.
void DesRetailMac(unsigned length, const unsigned char* data, const unsigned char* key,
                  unsigned char* mac)
{
    DesRetailMac(length, data, CTripleDesKey(key), mac);
}

void DesRetailMac(unsigned length, const unsigned char* data, const CTripleDesKey& keys, unsigned char* mac)
{
    std::uint64_t state = 0;   // IP of the zero block is zero
    unsigned i = 0;
    for (; length - i >= 8; i += 8)
        state = DesEncryptRounds(state ^ DesInitialPermutation(data + i), keys.K1());
    if (i < length) {
        unsigned char last[8] = {};
        for (unsigned k = 0; i + k < length; ++k)
            last[k] = data[i + k];
        state = DesEncryptRounds(state ^ DesInitialPermutation(last), keys.K1());
    }
    state = DesDecryptRounds(state, keys.K2());
    state = DesEncryptRounds(state, keys.K1());
    DesFinalPermutation(state, mac);
}
