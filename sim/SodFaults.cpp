/*
 * Takes the CMS structure out of EF.SOD's tag 77, flips one bit in a data group's hash, in the
 * first signer's signature or in both, and wraps the re-encoded structure again. The helpers
 * locate and change bytes and report a missing target as false; CorruptSod gathers those results
 * in one flag. The caller's bytes are replaced only after every step has succeeded.
 */
#include "sim/SodFaults.h"

#include "sim/SecureMessaging.h"

#include <openssl/cms.h>

#include <algorithm>

namespace {

// The ContentInfo inside tag 77 (length in 1 to 3 bytes).
bool ContentInfoBounds(const Bytes& sod, std::size_t* start)
{
    if (sod.size() < 2 || sod[0] != 0x77)
        return false;
    // A first length byte below 80 is the length itself; above it, the low bits count the length
    // bytes that follow. So 77 45 puts the content at 2, and 77 82 07 3A puts it at 4.
    const std::size_t bytes = sod[1] < 0x80 ? 0 : sod[1] - 0x80u;
    *start = 2 + bytes;
    return bytes <= 3 && sod.size() > *start;
}

bool FlipLast(ASN1_OCTET_STRING* text, std::size_t at)
{
    // The string's own buffer is read-only here, so the change is made in a copy and set back at
    // the same length.
    Bytes value(ASN1_STRING_get0_data(text), ASN1_STRING_get0_data(text) + ASN1_STRING_length(text));
    if (at >= value.size())
        return false;
    value[at] ^= 0x01;
    return ASN1_OCTET_STRING_set(text, value.data(), static_cast<int>(value.size())) == 1;
}

// The last byte of the hash of DataGroupHash { INTEGER n, OCTET STRING }.
bool HashEnd(const ASN1_OCTET_STRING* content, int dataGroup, std::size_t* at)
{
    const Bytes value(ASN1_STRING_get0_data(content), ASN1_STRING_get0_data(content) + ASN1_STRING_length(content));
    // For data group 2 this is 02 01 02 04, and the next byte is taken as the hash length. With a
    // 32-byte hash the result is lengthAt + 32, the hash's last byte.
    const Bytes pattern = {0x02, 0x01, static_cast<std::uint8_t>(dataGroup), 0x04};
    const auto found = std::search(value.begin(), value.end(), pattern.begin(), pattern.end());
    const std::size_t lengthAt = static_cast<std::size_t>(found - value.begin()) + pattern.size();
    if (found == value.end() || lengthAt >= value.size())
        return false;
    *at = lengthAt + value[lengthAt];
    return *at < value.size();
}

} // namespace

bool CorruptSod(Bytes* sod, int dataGroup, bool signature, std::string* error)
{
    // With no fault asked for, the file is not even parsed and stays byte for byte as it was.
    if (dataGroup == 0 && !signature)
        return true;
    std::size_t start = 0;
    CMS_ContentInfo* cms = nullptr;
    if (ContentInfoBounds(*sod, &start)) {
        const unsigned char* p = sod->data() + start;
        cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(sod->size() - start));
    }
    bool ok = cms != nullptr;
    if (ok && dataGroup != 0) {
        // The pointer leads into cms itself, so the flip shows up when the structure is encoded
        // below.
        ASN1_OCTET_STRING** content = CMS_get0_content(cms);
        std::size_t at = 0;
        ok = content != nullptr && *content != nullptr && HashEnd(*content, dataGroup, &at) && FlipLast(*content, at);
    }
    if (ok && signature) {
        STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
        ASN1_OCTET_STRING* value = sk_CMS_SignerInfo_num(signers) > 0
                                       ? CMS_SignerInfo_get0_signature(sk_CMS_SignerInfo_value(signers, 0))
                                       : nullptr;
        ok = value != nullptr && ASN1_STRING_length(value) > 0 &&
             FlipLast(value, std::size_t(ASN1_STRING_length(value)) - 1);
    }
    unsigned char* der = nullptr;
    const int length = ok ? i2d_CMS_ContentInfo(cms, &der) : 0;
    // The content and signature pointers die with cms; der is a separate buffer that has to be
    // released on its own.
    CMS_ContentInfo_free(cms);
    if (length <= 0) {
        *error = "EF.SOD is not a SignedData with the data group's hash; cannot corrupt it";
        return false;
    }
    Bytes rebuilt = {0x77};
    AppendBerLength(&rebuilt, static_cast<std::size_t>(length));
    rebuilt.insert(rebuilt.end(), der, der + length);
    OPENSSL_free(der);
    *sod = std::move(rebuilt);
    return true;
}
