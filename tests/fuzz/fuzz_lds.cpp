// Fuzzes the LDS walk and the EF.COM parse with arbitrary file bytes.
#include "mrtd/Lds.h"
#include "mrtd/RFPassport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // First byte picks the wanted tag and the output capacity.
    static const std::uint32_t kTags[] = {0x5C, 0x5F1F, 0x5F0E, 0x5F2E, 0x7F61, 0x02, 0xA1, 0x5F2B};
    const std::uint32_t tag = kTags[data[0] % 8];
    const std::uint32_t capacity = 1 + (data[0] >> 3) * 8;
    // An exact-size copy, so any read past the given bytes is caught.
    const std::size_t length = size - 1;
    std::unique_ptr<unsigned char[]> file(new unsigned char[length]);
    if (length > 0)
        std::memcpy(file.get(), data + 1, length);
    std::unique_ptr<unsigned char[]> out(new unsigned char[capacity]);
    std::uint32_t outLength = 0;
    if (LdsFindTag(tag, file.get(), static_cast<std::uint32_t>(length), out.get(), &outLength,
                   capacity) == 0 &&
        outLength >= capacity)
        __builtin_trap();

    RFPassport passport;
    passport.RF_Passport_ParseCom(file.get(), static_cast<std::uint32_t>(length));
    return 0;
}
