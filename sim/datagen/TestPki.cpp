/*
 * Builds the keys and certificates behind the sample documents and signs their security objects
 * with them. TheTestPki makes one set on first use and keeps it for the whole process, so the
 * signatures, certificates and chip key taken from it belong together, while files from separate
 * runs do not match. SignedSod hashes the data groups, wraps the digests in DER and hands them to
 * SignedData, which also signs the master list. WriteEcdsaDataSet starts from a data set already
 * on disk, so that set must be written before it; it shares the CSCA and Document Signer but makes
 * its own chip key.
 */
#include "sim/datagen/TestPki.h"

#include "sim/datagen/Tlv.h"
#include "sim/datagen/X509Parts.h"

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kLdsSecurityObjectOid = "2.23.136.1.1.1";
constexpr const char* kMasterListOid = "2.23.136.1.1.2";
// In seconds, the unit X509_gmtime_adj takes.
constexpr long kDay = 24 * 3600;

// The pointers last as long as the process. Functions that fetch them from TheTestPki only borrow
// them and must not free them.
struct Pki {
    EVP_PKEY* cscaKey = nullptr;
    X509* csca = nullptr;
    EVP_PKEY* dsKey = nullptr;
    X509* ds = nullptr;
    EVP_PKEY* aaKey = nullptr;
};

X509_NAME* Name(const char* commonName)
{
    // The caller owns the result. Each call adds the same entries in the same order, so equal
    // common names give equal names, which the renewed and impostor certificates rely on.
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("UT"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kovalen test"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    return name;
}

// A CSCA (self-signed, issuer null) or a Document Signer certificate.
X509* Certificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_NAME* subject = Name(commonName);
    X509_set_subject_name(cert, subject);
    // The setters copy the name, so subject can be freed right after. A self-signed certificate
    // gets its own subject as issuer.
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : subject);
    X509_NAME_free(subject);
    // Starting a day back keeps a new certificate valid on a machine whose clock is somewhat
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -kDay);
    // A Document Signer lasts 3650 days and a CSCA 5475, so the signer expires before its issuer.
    X509_gmtime_adj(X509_getm_notAfter(cert), (issuer != nullptr ? 10 : 15) * 365 * kDay);
    X509_set_pubkey(cert, key);
    AddSignerExtensions(cert, issuer, "critical,CA:TRUE,pathlen:0");
    // The signature covers the fields and extensions set above, so it has to come last.
    X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return cert;
}

const Pki& TheTestPki()
{
    // A local static is initialised once, even with several threads. The CSCA is made first
    // because the Document Signer takes its issuer name and signature from it.
    static const Pki pki = [] {
        Pki made;
        made.cscaKey = EVP_RSA_gen(2048);
        made.csca = Certificate(made.cscaKey, "Kovalen Test CSCA", nullptr, nullptr, 1);
        made.dsKey = EVP_EC_gen("P-256");
        made.ds = Certificate(made.dsKey, "Kovalen Test Document Signer", made.csca, made.cscaKey, 2);
        made.aaKey = EVP_RSA_gen(1024);
        return made;
    }();
    return pki;
}

// A SignedData of content with the given content type, signed by cert/key.
ByteString SignedData(const ByteString& content, const char* contentType, X509* cert, EVP_PKEY* key)
{
    // CMS_BINARY keeps the content byte for byte, without the line-end conversion meant for text.
    const int flags = CMS_BINARY | CMS_NOSMIMECAP;
    // CMS_PARTIAL leaves the structure open, so the content type and a SHA-256 signer can be set
    // before CMS_final digests the content and signs. The content is embedded, as CMS_DETACHED is
    // not given.
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL);
    ASN1_OBJECT* type = OBJ_txt2obj(contentType, 1);
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    ByteString bytes;
    if (cms != nullptr && CMS_set1_eContentType(cms, type) == 1 &&
        CMS_add1_signer(cms, cert, key, EVP_sha256(), flags) != nullptr && CMS_final(cms, in, nullptr, flags) == 1) {
        unsigned char* der = nullptr;
        const int length = i2d_CMS_ContentInfo(cms, &der);
        // A failed encoding leaves der null and length negative; the range is then empty, and so
        // is the result.
        bytes.assign(der, der + (length > 0 ? length : 0));
        OPENSSL_free(der);
    }
    BIO_free(in);
    ASN1_OBJECT_free(type);
    CMS_ContentInfo_free(cms);
    return bytes;
}

std::string OtherCscaPem(const char* commonName)
{
    // A new key on each call. Given the test CSCA's own name, this yields a certificate with the
    // same subject and a different key, as in renewed-csca.pem.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = Certificate(key, commonName, nullptr, nullptr, 7);
    const std::string pem = Pem(cert);
    X509_free(cert);
    EVP_PKEY_free(key);
    return pem;
}

// Another key under the test CSCA's name and key identifier: a forger's
// certificate that claims to be the issuer of the test Document Signer.
std::string ImpostorCscaPem()
{
    const Pki& pki = TheTestPki();
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = Certificate(key, "Kovalen Test CSCA", nullptr, nullptr, 8);
    // X509_delete_ext hands the removed extension to the caller, so it is freed here. It has to go
    // first, or the certificate would carry two subject key identifiers.
    X509_EXTENSION* own = X509_delete_ext(cert, X509_get_ext_by_NID(cert, NID_subject_key_identifier, -1));
    X509_EXTENSION_free(own);
    X509_add1_ext_i2d(cert, NID_subject_key_identifier,
                      const_cast<ASN1_OCTET_STRING*>(X509_get0_subject_key_id(pki.csca)), 0, X509V3_ADD_DEFAULT);
    // The signature made in Certificate covered the removed identifier, so the changed certificate
    // is signed again.
    X509_sign(cert, key, EVP_sha256());
    const std::string pem = Pem(cert);
    X509_free(cert);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace

namespace {

ByteString Dg15Of(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    // The copy is taken before OpenSSL's buffer is freed; a failed encoding gives an empty key
    // inside the tag.
    const ByteString spki(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return Tlv({0x6F}, spki);
}

// SecurityInfos with one ActiveAuthenticationInfo: id-icao-mrtd-security-aaProtocolObject,
// version 1, ecdsa-with-SHA256.
ByteString EcdsaDg14()
{
    const ByteString aaProtocol = Tlv({0x06}, {0x67, 0x81, 0x08, 0x01, 0x01, 0x05});
    const ByteString ecdsaSha256 = Tlv({0x06}, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02});
    return Tlv({0x6E}, Tlv({0x31}, Tlv({0x30}, Join({aaProtocol, Tlv({0x02}, {0x01}), ecdsaSha256}))));
}

ByteString EcdsaEfCom()
{
    // The tag list must name the groups WriteEcdsaDataSet writes: 0x6E for DG14 is in, and 0x6C
    // for DG12 is out.
    return Tlv({0x60}, Join({Tlv({0x5F, 0x01}, Ascii("0107")), Tlv({0x5F, 0x36}, Ascii("040000")),
                             Tlv({0x5C}, {0x61, 0x75, 0x6B, 0x6E, 0x6F, 0x77})}));
}

} // namespace

ByteString ChipDg15()
{
    return Dg15Of(TheTestPki().aaKey);
}

bool WriteEcdsaDataSet(const std::string& dir, const std::string& from)
{
    std::map<int, ByteString> groups;
    // Indexing creates the map entry that ReadBytes then fills. DG12 is not read, so it is neither
    // hashed nor written.
    if (!ReadBytes(from + "/0101", &groups[1]) || !ReadBytes(from + "/0102", &groups[2]) ||
        !ReadBytes(from + "/010B", &groups[11]))
        return false;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    groups[14] = EcdsaDg14();
    groups[15] = Dg15Of(key);
    const std::string keyPem = PrivateKeyPem(key);
    EVP_PKEY_free(key);
    // Signed only once the map is complete, because a group added later would have no digest in
    // EF.SOD.
    const ByteString sod = SignedSod(groups);
    const std::pair<const char*, int> names[] = {{"0101", 1}, {"0102", 2}, {"010B", 11}, {"010E", 14}, {"010F", 15}};
    // The signature is checked before MakeDirs, so a failed signing leaves nothing on disk.
    bool ok = !sod.empty() && MakeDirs(dir) && WriteBytes(dir + "/011E", EcdsaEfCom()) &&
              WriteBytes(dir + "/011D", sod) && WriteText(dir + "/aa-key.pem", keyPem) &&
              WriteText(dir + "/csca.pem", Pem(TheTestPki().csca));
    for (const auto& [name, number] : names)
        ok = ok && WriteBytes(dir + "/" + name, groups[number]);
    return ok;
}

ByteString SignedSod(const std::map<int, ByteString>& dataGroups)
{
    ByteString hashes;
    // The map runs in ascending order, which sorts the digests by group number. Numbers must stay
    // below 128 to be positive one-byte INTEGERs. An entry takes 39 bytes: 2 of header, 3 for the
    // number and 34 for the digest.
    for (const auto& [number, content] : dataGroups) {
        ByteString digest(EVP_MAX_MD_SIZE);
        unsigned size = 0;
        EVP_Digest(content.data(), content.size(), digest.data(), &size, EVP_sha256(), nullptr);
        // The buffer has room for the longest digest; SHA-256 uses 32 bytes of it, and the rest
        // must not reach the DER.
        digest.resize(size);
        Append(&hashes, Tlv({0x30}, Join({Tlv({0x02}, {static_cast<std::uint8_t>(number)}), Tlv({0x04}, digest)})));
    }
    const ByteString sha256 = Tlv({0x30}, Tlv({0x06}, {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}));
    const ByteString securityObject = Tlv({0x30}, Join({Tlv({0x02}, {0x00}), sha256, Tlv({0x30}, hashes)}));
    const Pki& pki = TheTestPki();
    const ByteString signedData = SignedData(securityObject, kLdsSecurityObjectOid, pki.ds, pki.dsKey);
    if (signedData.empty()) {
        std::fprintf(stderr, "kovalen-datagen: signing EF.SOD failed\n");
        return {};
    }
    return Tlv({0x77}, signedData);
}

bool WriteTrustFiles(const std::string& dir)
{
    const Pki& pki = TheTestPki();
    return WriteText(dir + "/csca.pem", Pem(pki.csca)) && WriteText(dir + "/aa-key.pem", PrivateKeyPem(pki.aaKey));
}

bool WriteCsca(const std::string& dir)
{
    return WriteText(dir + "/csca.pem", Pem(TheTestPki().csca));
}

bool WriteCscaInputs(const std::string& dir)
{
    const Pki& pki = TheTestPki();
    const ByteString cscaDer = Der(pki.csca);
    // A DER SET OF needs its elements in sorted order, which a single certificate meets by itself;
    // adding more would require sorting them.
    const ByteString list = Tlv({0x30}, Join({Tlv({0x02}, {0x00}), Tlv({0x31}, cscaDer)}));
    const ByteString masterList = SignedData(list, kMasterListOid, pki.csca, pki.cscaKey);
    // The master list is signed by the CSCA it contains, not by the Document Signer, and is
    // checked before the folder is made.
    return !masterList.empty() && MakeDirs(dir) && WriteText(dir + "/csca.pem", Pem(pki.csca)) &&
           WriteBytes(dir + "/csca.der", cscaDer) && WriteBytes(dir + "/masterlist.ml", masterList) &&
           WriteText(dir + "/other-csca.pem", OtherCscaPem("Kovalen Other CSCA")) &&
           WriteText(dir + "/impostor-csca.pem", ImpostorCscaPem()) &&
           WriteText(dir + "/renewed-csca.pem", OtherCscaPem("Kovalen Test CSCA"));
}
