#include "tests/mrtd/CardOracle.h"

#include <openssl/evp.h>
#include <openssl/params.h>

#include <cctype>
#include <cstdio>

Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes& bytes)
{
    std::string out;
    char pair[3];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        out += pair;
    }
    return out;
}

namespace {

Bytes Run(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key, const Bytes& data)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char iv[8] = {};
    Bytes out(data.size() + 8);
    int n = 0;
    int tail = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n + tail);
    return out;
}

} // namespace

Bytes OracleTdesCbc(bool encrypt, const Bytes& key16, const Bytes& data)
{
    return Run(EVP_des_ede_cbc(), encrypt, key16, data);
}

Bytes OracleRetailMac(const Bytes& key16, const Bytes& data)
{
    // Single DES with K1 is two-key EDE with K1 twice.
    Bytes k1(key16.begin(), key16.begin() + 8);
    Bytes k1k1 = k1;
    k1k1.insert(k1k1.end(), k1.begin(), k1.end());
    Bytes head(data.begin(), data.end() - 8);
    Bytes chain(8, 0);
    if (!head.empty()) {
        Bytes cbc = Run(EVP_des_ede_cbc(), true, k1k1, head);
        chain.assign(cbc.end() - 8, cbc.end());
    }
    for (int i = 0; i < 8; ++i)
        chain[i] ^= data[data.size() - 8 + i];
    return Run(EVP_des_ede_ecb(), true, key16, chain);
}

Bytes OraclePad(Bytes data)
{
    data.push_back(0x80);
    while (data.size() % 8 != 0)
        data.push_back(0x00);
    return data;
}

void OracleIncrement(Bytes& ssc)
{
    for (int i = static_cast<int>(ssc.size()) - 1; i >= 0; --i) {
        if (++ssc[i] != 0)
            return;
    }
}

Bytes OracleWrapResponse(const Bytes& ksEnc, const Bytes& ksMac, const Bytes& ssc,
                         const Bytes& plain, bool withDo87, unsigned sw99)
{
    Bytes body;
    if (withDo87) {
        Bytes cipher = plain.empty() ? Bytes{} : OracleTdesCbc(true, ksEnc, OraclePad(plain));
        std::size_t length = cipher.size() + 1;
        body.push_back(0x87);
        if (length > 0x7F)
            body.push_back(0x81);
        body.push_back(static_cast<unsigned char>(length));
        body.push_back(0x01);
        body.insert(body.end(), cipher.begin(), cipher.end());
    }
    body.insert(body.end(), {0x99, 0x02, static_cast<unsigned char>(sw99 >> 8),
                             static_cast<unsigned char>(sw99 & 0xFF)});
    Bytes macInput = ssc;
    macInput.insert(macInput.end(), body.begin(), body.end());
    Bytes mac = OracleRetailMac(ksMac, OraclePad(macInput));
    body.insert(body.end(), {0x8E, 0x08});
    body.insert(body.end(), mac.begin(), mac.end());
    body.insert(body.end(), {0x90, 0x00});
    return body;
}

Bytes OracleAesCbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data)
{
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                                                  : EVP_aes_256_cbc();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(data.size() + 16);
    int n = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n);
    return out;
}

Bytes OracleAesCmac(const Bytes& key, const Bytes& data)
{
    std::string name = "AES-" + std::to_string(key.size() * 8) + "-CBC";
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", name.data(), 0),
                           OSSL_PARAM_construct_end()};
    Bytes out(16);
    std::size_t length = 0;
    EVP_MAC_init(ctx, key.data(), key.size(), params);
    EVP_MAC_update(ctx, data.data(), data.size());
    EVP_MAC_final(ctx, out.data(), &length, out.size());
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return out;
}

Bytes OraclePad16(Bytes data)
{
    data.push_back(0x80);
    while (data.size() % 16 != 0)
        data.push_back(0x00);
    return data;
}
