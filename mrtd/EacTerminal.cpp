// Reading the terminal's folder and ordering its chain.
#include "mrtd/EacTerminal.h"

#include "mrtd/KaGroup.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFile = 64 * 1024;
constexpr std::size_t kMaxChain = 8;

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool ReadSmall(const fs::path& path, std::vector<unsigned char>* bytes)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kMaxFile || error)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// DER PKCS #8 (or any DER private key OpenSSL reads), else PEM.
EVP_PKEY* ReadKey(std::vector<unsigned char>& bytes)
{
    const unsigned char* p = bytes.data();
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(bytes.size()));
    if (key == nullptr) {
        BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
        key = bio != nullptr ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    ERR_clear_error();
    return key;
}

// The key's public half as a CV certificate carries it: the EC point, or the RSA modulus.
std::vector<unsigned char> PublicHalf(EVP_PKEY* key)
{
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC)
        return KeyPublicValue(key);
    BIGNUM* n = nullptr;
    std::vector<unsigned char> out;
    if (EVP_PKEY_get_bn_param(key, "n", &n) == 1) {
        out.resize(static_cast<std::size_t>(BN_num_bytes(n)));
        BN_bn2bin(n, out.data());
    }
    BN_free(n);
    ERR_clear_error();
    return out;
}

bool Chain(const EacTerminal& terminal, const std::string& car, std::vector<const CvCertificate*>* chain)
{
    if (chain->size() >= kMaxChain)
        return false;
    for (const CvCertificate& next : terminal.certificates) {
        // A self-signed CVCA certificate is the chip's own trust anchor, not a link.
        if (next.car != car || next.car == next.chr || std::find(chain->begin(), chain->end(), &next) != chain->end())
            continue;
        chain->push_back(&next);
        if (next.role == CvRole::Terminal || Chain(terminal, next.chr, chain))
            return true;
        chain->pop_back();
    }
    return false;
}

} // namespace

EacFolderStatus LoadEacTerminal(const std::string& folder, EacTerminal* terminal)
{
    *terminal = EacTerminal{};
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return EacFolderStatus::NoFolder;
    std::vector<fs::path> certificates, keys;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (EndsWith(name, ".cvcert"))
            certificates.push_back(entry.path());
        else if (EndsWith(name, ".pkcs8") || EndsWith(name, ".pem"))
            keys.push_back(entry.path());
    }
    std::sort(certificates.begin(), certificates.end());
    std::sort(keys.begin(), keys.end());
    for (const fs::path& path : certificates) {
        std::vector<unsigned char> bytes;
        CvCertificate certificate;
        if (ReadSmall(path, &bytes) && ParseCvCertificate(bytes.data(), bytes.size(), &certificate))
            terminal->certificates.push_back(std::move(certificate));
    }
    const auto own = std::find_if(terminal->certificates.begin(), terminal->certificates.end(),
                                  [](const CvCertificate& c) { return c.role == CvRole::Terminal; });
    if (own == terminal->certificates.end())
        return EacFolderStatus::NoTerminalCertificate;
    std::vector<std::shared_ptr<EVP_PKEY>> readable;
    for (const fs::path& path : keys) {
        std::vector<unsigned char> bytes;
        if (!ReadSmall(path, &bytes))
            continue;
        if (EVP_PKEY* key = ReadKey(bytes))
            readable.emplace_back(key, EacKeyFree());
    }
    if (readable.empty())
        return EacFolderStatus::NoKey;
    const auto matching = std::find_if(readable.begin(), readable.end(), [&](const std::shared_ptr<EVP_PKEY>& key) {
        return PublicHalf(key.get()) == own->publicValue;
    });
    terminal->key = matching != readable.end() ? *matching : readable.front();
    return EacFolderStatus::Loaded;
}

std::vector<const CvCertificate*> EacChain(const EacTerminal& terminal, const std::string& trustedCar)
{
    std::vector<const CvCertificate*> chain;
    if (!Chain(terminal, trustedCar, &chain))
        chain.clear();
    return chain;
}
