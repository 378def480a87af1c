// The travel-document data sets with Extended Access Control: the
// specimen with DG3 and DG4 stand-ins and a DG14 naming the chip's key of
// chip authentication (ECDH on brainpoolP256r1 with explicit domain
// parameters, or DH on a 2048-bit prime field as PKCS #3 parameters with
// the public value as an INTEGER), with a ChipAuthenticationInfo for each
// cipher or without one (3DES implied). The private key lies beside it
// (ca-key.pem), made afresh by every run like the rest of the test PKI;
// the terminal-authentication PKI comes from sim/datagen/eac-pki.sh.
#include "sim/datagen/Generators.h"

#include "sim/datagen/PassportLds.h"
#include "sim/datagen/TestPki.h"
#include "sim/datagen/Tlv.h"
#include "sim/datagen/X509Parts.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace {

// 0.4.0.127.0.7.2.2: id-PK 1, id-TA 2, id-CA 3 (then 1 DH, 2 ECDH, then the cipher).
const ByteString kBsi = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02};

struct Variant {
    const char* name;
    int cipher;   // the OID's last number; 0: no ChipAuthenticationInfo
};
const Variant kVariants[] = {{"3des", 1}, {"aes128", 2}, {"aes192", 3}, {"aes256", 4}, {"noinfo", 0}};

ByteString Oid(std::initializer_list<std::uint8_t> tail)
{
    ByteString value = kBsi;
    value.insert(value.end(), tail);
    return Tlv({0x06}, value);
}

ByteString Spki(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    ByteString bytes(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return bytes;
}

EVP_PKEY* EcKey()
{
    EVP_PKEY* key = EVP_EC_gen("brainpoolP256r1");
    // DG14 carries explicit domain parameters, as TR-03110-3 asks of it.
    if (key != nullptr)
        EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_ENCODING, OSSL_PKEY_EC_ENCODING_EXPLICIT);
    return key;
}

// DH on RFC 5114's 2048-bit group with a 256-bit subgroup, written as PKCS #3
// parameters {p, g} (the key's q stays unnamed in DG14).
EVP_PKEY* DhKey()
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY* params = nullptr;
    EVP_PKEY* key = nullptr;
    OSSL_PARAM named[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                                           const_cast<char*>("dh_2048_256"), 0),
                          OSSL_PARAM_construct_end()};
    if (ctx != nullptr && EVP_PKEY_paramgen_init(ctx) == 1 && EVP_PKEY_CTX_set_params(ctx, named) == 1)
        EVP_PKEY_paramgen(ctx, &params);
    EVP_PKEY_CTX_free(ctx);
    ctx = params != nullptr ? EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr) : nullptr;
    if (ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(params);
    return key;
}

ByteString Dg14(bool ec, EVP_PKEY* key, int cipher)
{
    const std::uint8_t kind = ec ? 2 : 1;
    const ByteString keyId = Tlv({0x02}, {0x01});
    ByteString infos = Tlv({0x30}, Join({Oid({0x01, kind}), Spki(key), keyId}));
    if (cipher != 0)
        Append(&infos, Tlv({0x30}, Join({Oid({0x03, kind, static_cast<std::uint8_t>(cipher)}), Tlv({0x02}, {0x01}), keyId})));
    Append(&infos, Tlv({0x30}, Join({Oid({0x02}), Tlv({0x02}, {0x01})})));
    return Tlv({0x6E}, Tlv({0x31}, infos));
}

// ISO/IEC 19794-4 and -6 records in their CBEFF wrappers: a header and a
// few bytes of record, enough for a reader to find and measure them.
ByteString Biometric(std::uint8_t fileTag, std::uint8_t type, std::uint8_t formatType, const char* magic)
{
    ByteString record = Ascii(std::string(magic, 8));
    AppendBigEndian(&record, 64, 4);
    record.resize(64, 0x00);
    const ByteString header = Join({Tlv({0x80}, {0x01, 0x01}), Tlv({0x81}, {type}), Tlv({0x87}, {0x01, 0x01}),
                                    Tlv({0x88}, {0x00, formatType})});
    const ByteString bit = Tlv({0x7F, 0x60}, Join({Tlv({0xA1}, header), Tlv({0x5F, 0x2E}, record)}));
    return Tlv({fileTag}, Tlv({0x7F, 0x61}, Join({Tlv({0x02}, {0x01}), bit})));
}

ByteString EacEfCom()
{
    return Tlv({0x60}, Join({Tlv({0x5F, 0x01}, Ascii("0107")), Tlv({0x5F, 0x36}, Ascii("040000")),
                             Tlv({0x5C}, {0x61, 0x75, 0x63, 0x76, 0x6B, 0x6E})}));
}

bool WriteSet(const std::string& dir, const std::map<int, ByteString>& groups, EVP_PKEY* key)
{
    const ByteString sod = SignedSod(groups);
    const std::pair<const char*, int> names[] = {{"0101", 1}, {"0102", 2}, {"0103", 3}, {"0104", 4},
                                                 {"010B", 11}, {"010E", 14}};
    bool ok = !sod.empty() && MakeDirs(dir) && WriteBytes(dir + "/011E", EacEfCom()) &&
              WriteBytes(dir + "/011D", sod) && WriteText(dir + "/ca-key.pem", PrivateKeyPem(key)) &&
              WriteText(dir + "/MRZ.txt", SpecimenMrzKey() + "\n") && WriteCsca(dir);
    for (const auto& [name, number] : names)
        ok = ok && WriteBytes(dir + "/" + name, groups.at(number));
    return ok;
}

} // namespace

bool WriteEacDataSets(const std::string& root)
{
    std::map<int, ByteString> groups;
    if (!ReadBytes(root + "/passport/0101", &groups[1]) || !ReadBytes(root + "/passport/0102", &groups[2]) ||
        !ReadBytes(root + "/passport/010B", &groups[11]))
        return false;
    groups[3] = Biometric(0x63, 0x08, 0x07, "FIR\0" "010\0");
    groups[4] = Biometric(0x76, 0x10, 0x09, "IIR\0" "010\0");
    bool ok = true;
    for (const bool ec : {true, false}) {
        EVP_PKEY* key = ec ? EcKey() : DhKey();
        if (key == nullptr) {
            std::fprintf(stderr, "kovalen-datagen: making the chip authentication key failed\n");
            return false;
        }
        for (const Variant& variant : kVariants) {
            groups[14] = Dg14(ec, key, variant.cipher);
            ok = ok && WriteSet(root + "/passport-eac-" + (ec ? "ecdh-" : "dh-") + variant.name, groups, key);
        }
        EVP_PKEY_free(key);
    }
    return ok;
}
