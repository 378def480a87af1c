// OpenSSL's ciphers on its EVP interface: the independent reference that the
// tests check ours against and the benches time ours against. Single DES
// comes from OpenSSL's legacy provider (ossl-modules/legacy.so of libssl3),
// loaded with the default provider on first use. A cipher OpenSSL cannot
// supply, or a call it refuses, throws std::runtime_error naming it.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <vector>

using Bytes = std::vector<unsigned char>;

// One cipher context kept across calls, without padding. Start sets key,
// direction and IV (ignored by ECB) as a fresh key schedule would; Restart
// takes a new IV under the key already set.
class COracleCipher final {
public:
    explicit COracleCipher(const char* name);    // "DES-ECB", "DES-EDE-CBC", "SM4-ECB"...
    ~COracleCipher();
    COracleCipher(const COracleCipher&) = delete;
    COracleCipher& operator=(const COracleCipher&) = delete;

    void Start(bool encrypt, const unsigned char* key, const unsigned char* iv = nullptr);
    void Restart(const unsigned char* iv);
    // length a multiple of the block size; out may be in.
    void Update(const unsigned char* in, std::size_t length, unsigned char* out);

private:
    const char* m_name;
    EVP_CIPHER* m_cipher;
    EVP_CIPHER_CTX* m_context;
};

// ISO/IEC 9797-1 MAC algorithm 3 (the retail MAC), padding left to the
// caller: single DES CBC under K1 over the data, then decrypt under K2 and
// encrypt under K1.
class COracleRetailMac final {
public:
    // data: a multiple of 8 bytes, possibly none.
    void Compute(const unsigned char* key16, const unsigned char* data, std::size_t length,
                 unsigned char* mac8);

private:
    COracleCipher m_k1Cbc{"DES-CBC"};
    COracleCipher m_k2Ecb{"DES-ECB"};
    Bytes m_chained;
};

class COracleSha1 final {
public:
    COracleSha1();
    ~COracleSha1();
    COracleSha1(const COracleSha1&) = delete;
    COracleSha1& operator=(const COracleSha1&) = delete;

    void Digest(const unsigned char* data, std::size_t length, unsigned char* digest20);

private:
    EVP_MD* m_md;
    EVP_MD_CTX* m_context;
};

// One call each, for tests. Data lengths are multiples of the block size;
// keys are 8 bytes for DES, 16 (K1 || K2) for two-key triple DES and SM4,
// 16, 24 or 32 for AES.
Bytes OracleDesEcb(bool encrypt, const Bytes& key8, const Bytes& data);
Bytes OracleTdesEcb(bool encrypt, const Bytes& key16, const Bytes& data);
Bytes OracleTdesCbc(bool encrypt, const Bytes& key16, const Bytes& data, const Bytes& iv = Bytes(8, 0));
Bytes OracleRetailMac(const Bytes& key16, const Bytes& padded);
Bytes OracleSha1(const Bytes& data);
Bytes OracleSm4Ecb(bool encrypt, const Bytes& key16, const Bytes& data);
Bytes OracleAesCbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data);
// CMAC over AES (RFC 4493), data of any length; all 16 bytes.
Bytes OracleAesCmac(const Bytes& key, const Bytes& data);
