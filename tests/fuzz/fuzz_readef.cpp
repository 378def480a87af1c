// Fuzzes the whole file-reading path through a reader whose every response
// comes from the input (2-byte length, then the bytes, repeated), plain and
// protected, into a buffer of the exact capacity given.
#include "tests/mrtd/CardOracle.h"
#include "tests/support/ScriptedCard.h"

#include "mrtd/SecureMessaging.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t next = 0;
};

CardReply NextReply(Input& in)
{
    if (in.size - in.next < 2)
        return {static_cast<long>(SCARD_W_REMOVED_CARD), {}};
    std::size_t length = (in.data[in.next] << 8 | in.data[in.next + 1]) % 520;
    in.next += 2;
    length = std::min(length, in.size - in.next);
    Bytes reply(in.data + in.next, in.data + in.next + length);
    in.next += length;
    return {SCARD_S_SUCCESS, reply};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const bool secure = (data[0] & 1) != 0;
    const std::uint32_t capacity = 4 + (data[1] << 8 | data[2]) % 2048;
    auto in = std::make_shared<Input>(Input{data + 3, size - 3});
    CScriptedCard passport([in](const Bytes&) { return NextReply(*in); });
    passport.m_bSecure = secure ? 1 : 0;

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity]);
    std::uint32_t length = 0;
    passport.RF_Passport_ReadEF(0x0102, buffer.get(), &length, capacity);
    if (length > capacity)
        __builtin_trap();
    return 0;
}
