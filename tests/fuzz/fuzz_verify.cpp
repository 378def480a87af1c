// Fuzzes what document verification reads from a chip: EF.SOD (the CMS
// SignedData and the LDS security object in it, then the signature check),
// an ICAO master list, DG14's active-authentication info, DG15's public key
// and the MRZ of DG1. The first byte picks the parser; the rest is the file.
#include "verify/ActiveAuth.h"
#include "verify/CscaStore.h"
#include "verify/MrzKeyCheck.h"
#include "verify/Sod.h"

#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // An exact-size copy, so any read past the given bytes is caught.
    const std::size_t length = size - 1;
    std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[length > 0 ? length : 1]);
    if (length > 0)
        std::memcpy(file.get(), data + 1, length);
    switch (data[0] % 5) {
    case 0: {
        SodContents sod;
        if (ParseSod(file.get(), length, &sod))
            VerifySodSignature(sod);
        break;
    }
    case 1: {
        std::vector<X509Ptr> certificates;
        ParseMasterList(file.get(), length, &certificates);
        break;
    }
    case 2:
        Dg14AaHash(file.get(), length);
        break;
    case 3:
        Dg15PublicKey(file.get(), length);
        break;
    default:
        MrzKeyFromDg1(file.get(), length);
        break;
    }
    // What OpenSSL queued for one input must not pile up over millions.
    ERR_clear_error();
    return 0;
}
