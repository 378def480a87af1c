#include "tests/mrtd/CardOracle.h"

#include <openssl/evp.h>
#include <openssl/params.h>

#include <string>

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
        if (length > 0xFF)
            body.insert(body.end(), {0x82, static_cast<unsigned char>(length >> 8)});
        else if (length > 0x7F)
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
