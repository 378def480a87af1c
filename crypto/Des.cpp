// DES block, two-key triple DES (K1, K2, K1), CBC and the retail MAC.
#include "crypto/Des.h"

#include "crypto/DesCore.h"

#include <cstdint>

namespace {

struct TripleDesKeys {
    DesKeySchedule k1;
    DesKeySchedule k2;
};

void ExpandTripleDesKey(const unsigned char* key, TripleDesKeys& keys)
{
    DesExpandKey(key, keys.k1);
    DesExpandKey(key + 8, keys.k2);
}

// One triple-DES block in the working form (no IP/FP between the stages).
std::uint64_t TripleDesEncrypt(std::uint64_t halves, const TripleDesKeys& keys)
{
    halves = DesEncryptRounds(halves, keys.k1);
    halves = DesDecryptRounds(halves, keys.k2);
    return DesEncryptRounds(halves, keys.k1);
}

std::uint64_t TripleDesDecrypt(std::uint64_t halves, const TripleDesKeys& keys)
{
    halves = DesDecryptRounds(halves, keys.k1);
    halves = DesEncryptRounds(halves, keys.k2);
    return DesDecryptRounds(halves, keys.k1);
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

void CbcEncrypt(std::uint64_t& chain, const TripleDesKeys& keys, unsigned blocks, unsigned char* data)
{
    unsigned char mixed[8];
    for (unsigned i = 0; i < blocks; ++i, data += 8) {
        StoreBlock(LoadBlock(data) ^ chain, mixed);
        DesFinalPermutation(TripleDesEncrypt(DesInitialPermutation(mixed), keys), data);
        chain = LoadBlock(data);
    }
}

void CbcDecrypt(std::uint64_t& chain, const TripleDesKeys& keys, unsigned blocks, unsigned char* data)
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

int TripleDesCryptBlock(int flag, unsigned char* block, const unsigned char* key)
{
    TripleDesKeys keys;
    ExpandTripleDesKey(key, keys);
    const std::uint64_t halves = DesInitialPermutation(block);
    DesFinalPermutation((flag & 1) ? TripleDesEncrypt(halves, keys) : TripleDesDecrypt(halves, keys),
                        block);
    return 0;
}

unsigned char TripleDesCbc(int flag, unsigned char* chain, const unsigned char* key,
                           unsigned length, unsigned char* data)
{
    if (length % 8 != 0)
        return 0xFF;
    if (length == 0)
        return 0;
    TripleDesKeys keys;
    ExpandTripleDesKey(key, keys);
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
    TripleDesKeys keys;
    ExpandTripleDesKey(key, keys);
    std::uint64_t state = 0;   // IP of the zero block is zero
    unsigned i = 0;
    for (; length - i >= 8; i += 8)
        state = DesEncryptRounds(state ^ DesInitialPermutation(data + i), keys.k1);
    if (i < length) {
        unsigned char last[8] = {};
        for (unsigned k = 0; i + k < length; ++k)
            last[k] = data[i + k];
        state = DesEncryptRounds(state ^ DesInitialPermutation(last), keys.k1);
    }
    state = DesDecryptRounds(state, keys.k2);
    state = DesEncryptRounds(state, keys.k1);
    DesFinalPermutation(state, mac);
}
