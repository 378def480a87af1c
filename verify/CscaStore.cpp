/*
 * Gathers the trusted certificates into m_certs and judges a Document Signer against them. Load
 * passes a single file, or each regular file of a folder, to LoadFile, which appends what it can
 * decode. Check then narrows the store to the issuers that fit and has the chain verified to them.
 * Those issuers are plain pointers into m_certs, so the store must not change while they are in
 * use.
 */
#include "verify/CscaStore.h"

#include "verify/ChainBuilding.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// 16 MiB, which also keeps the later casts of the size to int and long in range.
constexpr std::uintmax_t kMaxCertificateFile = 16u << 20;

bool ReadWhole(const fs::path& path, std::vector<unsigned char>* bytes)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxCertificateFile)
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

void ReadPem(const std::vector<unsigned char>& bytes, std::vector<X509Ptr>* certs)
{
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    // The loop ends at the first failed read, which is also how the end of the data shows.
    // LoadFile clears the error this leaves behind.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        certs->emplace_back(cert);
    BIO_free(bio);
}

X509* ReadDer(const std::vector<unsigned char>& bytes)
{
    const unsigned char* p = bytes.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    // d2i_X509 stops after one certificate, so leftover bytes mean the file is something else and
    // it is refused.
    if (cert != nullptr && p != bytes.data() + bytes.size()) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

} // namespace

bool CCscaStore::LoadFile(const std::string& path, std::string* error)
{
    std::vector<unsigned char> bytes;
    if (!ReadWhole(path, &bytes)) {
        *error = "cannot read " + path;
        return false;
    }
    const std::size_t before = m_certs.size();
    ReadPem(bytes, &m_certs);
    // The formats are tried in turn, PEM, then a single DER certificate, then a master list.
    // Growth of m_certs is the measure of success.
    if (m_certs.size() == before && !bytes.empty()) {
        if (X509* cert = ReadDer(bytes))
            m_certs.emplace_back(cert);
        else
            ParseMasterList(bytes.data(), bytes.size(), &m_certs);
    }
    ERR_clear_error();
    if (m_certs.size() == before) {
        *error = "no certificate in " + path;
        return false;
    }
    return true;
}

bool CCscaStore::Load(const std::string& path, std::string* error)
{
    std::error_code ec;
    if (!fs::is_directory(path, ec))
        return LoadFile(path, error);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(path, ec))
        if (entry.is_regular_file(ec))
            files.push_back(entry.path());
    // Directory order is unspecified; sorting makes the order of the certificates repeatable.
    std::sort(files.begin(), files.end());
    // A folder may hold other files beside the certificates.
    std::string ignored;
    for (const fs::path& file : files)
        LoadFile(file.string(), &ignored);
    if (m_certs.empty()) {
        *error = "no certificate in " + path;
        return false;
    }
    return true;
}

ChainResult CCscaStore::Check(X509* documentSigner, std::string* refusal, std::time_t at) const
{
    if (refusal != nullptr)
        refusal->clear();
    if (documentSigner == nullptr)
        return m_certs.empty() ? ChainResult::NoCsca : ChainResult::Invalid;
    bool claimed = false;
    const std::vector<X509*> issuers = IssuersOf(documentSigner, m_certs, &claimed);
    if (issuers.empty())
        return claimed ? ChainResult::Invalid : ChainResult::NoCsca;
    std::string reason;
    const bool valid = VerifyChain(documentSigner, issuers, &reason, at);
    // Stays empty when the chain itself fails; only the signer policy gives a reason.
    if (refusal != nullptr)
        *refusal = reason;
    ERR_clear_error();
    return valid ? ChainResult::Valid : ChainResult::Invalid;
}
