// DES (FIPS 46-3), two-key triple DES, CBC and the ISO/IEC 9797-1 retail MAC.
#pragma once

#include "crypto/DesCore.h"

constexpr int DES_ENCRYPT = 1;
constexpr int DES_DECRYPT = 2;

// In place; any mode other than DES_ENCRYPT decrypts.
void DesCryptBlock(unsigned char* block, int mode, const unsigned char* key);

// Bit 0 of flag set: encrypt E(K1,D(K2,E(K1))); clear: decrypt. Always 0.
int TripleDesCryptBlock(int flag, unsigned char* block, const unsigned char* key);

// CBC in place; chain is read and left as the last ciphertext block.
// 0 on success, 0xFF (nothing changed) when length is not a multiple of 8.
unsigned char TripleDesCbc(int flag, unsigned char* chain, const unsigned char* key,
                           unsigned length, unsigned char* data);

// MAC algorithm 3 with DES, zero IV, no padding added.
void DesRetailMac(unsigned length, const unsigned char* data, const unsigned char* key,
                  unsigned char* mac);

// A 16-byte two-key triple-DES key (K1, K2) with both key schedules
// expanded once, for a holder that uses the key for many calls (a
// secure-messaging session); the functions above expand it on every call.
// The schedules are wiped when the object goes.
class CTripleDesKey {
public:
    explicit CTripleDesKey(const unsigned char* key);
    ~CTripleDesKey();
    CTripleDesKey(const CTripleDesKey&) = delete;
    CTripleDesKey& operator=(const CTripleDesKey&) = delete;

    const DesKeySchedule& K1() const { return m_k1; }
    const DesKeySchedule& K2() const { return m_k2; }

private:
    DesKeySchedule m_k1;
    DesKeySchedule m_k2;
};

unsigned char TripleDesCbc(int flag, unsigned char* chain, const CTripleDesKey& key, unsigned length,
                           unsigned char* data);
void DesRetailMac(unsigned length, const unsigned char* data, const CTripleDesKey& key, unsigned char* mac);
