// Chunked record read: assembly at several chunk sizes, and every way the
// reader's answers can end the read early.
#include "tests/idcard/IdentityModule.h"

#include "idcard/IdCardRead.h"

#include <gtest/gtest.h>

namespace {

// Fills the buffer before a read; a byte that still holds it counts as untouched.
constexpr unsigned char SENTINEL = 0xA5;
constexpr std::size_t GUARD = 16;

// Values step by 7 modulo 256 and repeat only after 256 bytes, so a chunk stored a few bytes off
// its place does not compare equal. Different seeds keep neighbouring blocks apart.
Bytes Pattern(std::size_t size, unsigned seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + seed);
    return bytes;
}

// Text 256, photo 1024, no fingerprint: 1,286 bytes.
Bytes StandardRecord() { return MakeRecord(Pattern(256, 1), Pattern(1024, 2), {}); }
// 2,558 bytes: with the status bytes exactly the worker's 2,560.
Bytes LargestRecord() { return MakeRecord(Pattern(256, 3), Pattern(2000, 4), Pattern(296, 5)); }
// 2,559 bytes: one too many for 2,560.
Bytes OversizeRecord() { return MakeRecord(Pattern(256, 3), Pattern(2297, 4), {}); }

struct ReadResult {
    int status;
    std::uint32_t total;
    Bytes buffer;   // capacity bytes, then GUARD sentinel bytes
};

ReadResult Read(CIdentityModule& module, std::uint32_t capacity)
{
    CScriptedCard reader(AnswerWith(module));
    // The total starts at a value no case expects, so the cases expecting 0 prove that the read
    // sets it even when it fails at once.
    ReadResult result{0, 0xFFFFFFFF, Bytes(capacity + GUARD, SENTINEL)};
    result.status = RF_IDCard_ReadInfor(reader, result.buffer.data(), capacity, &result.total);
    return result;
}

// Checks from the given index to the end of the buffer, so it covers unused capacity as well as
// the guard bytes.
bool GuardIntact(const ReadResult& result, std::size_t from)
{
    for (std::size_t i = from; i < result.buffer.size(); ++i)
        if (result.buffer[i] != SENTINEL)
            return false;
    return true;
}

struct ChunkCase {
    Bytes (*record)();
    std::size_t chunk;
    std::uint32_t capacity;
};

// A chunk of 6 carries the three lengths and nothing else in the first answer, the smallest size
// from which the total can be worked out.
const ChunkCase CHUNKS[] = {
    {StandardRecord, 510, 2560},   // offsets 0, 510, 1020
    {StandardRecord, 255, 2560},
    {StandardRecord, 7, 2560},
    {StandardRecord, 6, 2560},
    {StandardRecord, 510, 1288},   // buffer of exactly total + 2
    {LargestRecord, 510, 2560},
};

TEST(IdCardRead, AssemblesTheRecordFromChunksOfAnySize)
{
    for (const ChunkCase& c : CHUNKS) {
        SCOPED_TRACE(testing::Message() << "chunk " << c.chunk << " capacity " << c.capacity);
        const Bytes record = c.record();
        CIdentityModule module(record, c.chunk);
        ReadResult result = Read(module, c.capacity);
        ASSERT_EQ(result.status, 0x9000);
        ASSERT_EQ(result.total, record.size());
        EXPECT_TRUE(std::equal(record.begin(), record.end(), result.buffer.begin()));
        // The status bytes of the last answer stay in the buffer right behind the record, which is
        // why the capacity must be at least the total plus 2.
        EXPECT_EQ(result.buffer[record.size()], 0x90);
        EXPECT_EQ(result.buffer[record.size() + 1], 0x00);
        EXPECT_TRUE(GuardIntact(result, c.capacity));
        EXPECT_FALSE(module.m_badCommand);
        // Rounds up: 1,286 bytes in chunks of 510 give (1286 + 509) / 510 = 3 exchanges, so no
        // extra command may follow the last chunk.
        ASSERT_EQ(module.m_offsets.size(), (record.size() + c.chunk - 1) / c.chunk);
        for (std::size_t i = 0; i < module.m_offsets.size(); ++i)
            EXPECT_EQ(module.m_offsets[i], i * c.chunk);
    }
}

TEST(IdCardRead, BytesSentPastTheRecordEndAreDropped)
{
    const Bytes record = StandardRecord();
    CIdentityModule module(record, 510);
    // At offset 1020 the record has 266 bytes left, but with this tail the answer carries 510. The
    // surplus 244 must not reach the buffer, which has room for just the record and two status
    // bytes.
    module.m_tail = Bytes(600, 0xEE);
    ReadResult result = Read(module, 1288);
    ASSERT_EQ(result.status, 0x9000);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), result.buffer.begin()));
    EXPECT_EQ(result.buffer[1286], 0x90);
    EXPECT_EQ(result.buffer[1287], 0x00);
    EXPECT_TRUE(GuardIntact(result, 1288));
}

// The module gives the fault in place of record bytes when faultOffset is requested; exchanges
// counts the commands sent up to and including the failing one.
struct FailCase {
    const char* name;
    Bytes (*record)();
    std::uint32_t faultOffset;
    CardReply fault;
    int status;
    std::uint32_t total;
    std::size_t exchanges;
    std::size_t keptBytes;   // record bytes already in the buffer
};

// The short first answer has five data bytes, one fewer than the lengths need. The oversize case
// uses an offset that is not reached, so its failure comes from the record's own length: 2,559 + 2
// exceeds 2,560. The largest lengths add up to 6 + 3 * 65,535 = 196,611, a total that must not be
// cut to 16 bits.
const FailCase FAILURES[] = {
    {"status word first", StandardRecord, 0, {0, {0x6A, 0x82}}, 0x6A82, 0, 1, 0},
    {"one byte first", StandardRecord, 0, {0, {0x90}}, IDCARD_ERR_RESPONSE, 0, 1, 0},
    {"no bytes first", StandardRecord, 0, {0, {}}, IDCARD_ERR_RESPONSE, 0, 1, 0},
    {"first too short for the lengths", StandardRecord, 0, {0, {0x01, 0x00, 0x04, 0x00, 0x00, 0x90, 0x00}},
     IDCARD_ERR_RESPONSE, 0, 1, 0},
    {"transmit error at 510", StandardRecord, 510,
     {static_cast<long>(SCARD_E_NO_SMARTCARD), {}}, static_cast<int>(SCARD_E_NO_SMARTCARD), 1286, 2, 510},
    {"status word at 1020", StandardRecord, 1020, {0, {0x6F, 0x00}}, 0x6F00, 1286, 3, 1020},
    {"chunk without data at 510", StandardRecord, 510, {0, {0x90, 0x00}}, IDCARD_ERR_RESPONSE, 1286, 2, 510},
    {"one byte over the buffer", OversizeRecord, 0xFFFF, {}, IDCARD_ERR_RESPONSE, 2559, 1, 0},
    {"largest lengths", StandardRecord, 0,
     {0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x00}}, IDCARD_ERR_RESPONSE, 6 + 3 * 0xFFFF, 1, 0},
};

TEST(IdCardRead, FailuresEndTheReadWithTheirStatus)
{
    for (const FailCase& c : FAILURES) {
        SCOPED_TRACE(c.name);
        const Bytes record = c.record();
        CIdentityModule module(record, 510);
        module.m_faults[c.faultOffset] = c.fault;
        ReadResult result = Read(module, 2560);
        EXPECT_EQ(result.status, c.status);
        // Once the lengths have been read the total is reported even though the read fails; before
        // that it is 0.
        EXPECT_EQ(result.total, c.total);
        EXPECT_EQ(module.m_offsets.size(), c.exchanges);
        EXPECT_TRUE(std::equal(record.begin(), record.begin() + static_cast<long>(c.keptBytes),
                               result.buffer.begin()));
        // Nothing beyond what arrived and its status bytes is touched.
        EXPECT_TRUE(GuardIntact(result, c.keptBytes == 0 ? 0 : c.keptBytes + 2));
    }
}

} // namespace
