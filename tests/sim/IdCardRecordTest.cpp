// The identity module's record read (FF B1) in chunks of the chosen size.
#include "tests/sim/SimTestData.h"

#include <gtest/gtest.h>

namespace {

// Checks the identity record in two ways: read through the virtual reader piece by piece, and
// parsed straight from the sample files. Each read states as its offset the number of bytes
// gathered so far, so the pieces join up only when fetched in order, and one more read at the end
// must be refused. Chunk sizes in the table must stay above zero, since the read loop relies on
// each answer to move it forward.
struct RecordCase {
    const char* file;
    unsigned chunk;
};

const RecordCase kRecords[] = {
    {"idcard-resident.bin", 510}, {"idcard-resident.bin", 1},   {"idcard-resident.bin", 223},
    {"idcard-permit-j.bin", 510}, {"idcard-foreign-i.bin", 300},
};

class IdentityRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(IdentityRecord, ReadsWholeInChunksOfTheChosenSize)
{
    const RecordCase& c = GetParam();
    const ByteVec expected = SampleFile(c.file);
    ASSERT_GT(expected.size(), 6u);
    CVirtualReader reader({"--card", "idcard", "--idcard", CVirtualReader::DataDir() + "/" + c.file,
                           "--chunk", std::to_string(c.chunk)});
    ASSERT_TRUE(reader.Ok());
    CPcscClient client(reader.ReaderName());
    ByteVec record;
    while (record.size() < expected.size()) {
        // P1 and P2 carry the offset, high byte first: after one chunk of 510 bytes they are 01
        // FE.
        const ByteVec command = {0xFF, 0xB1, static_cast<unsigned char>(record.size() >> 8),
                                 static_cast<unsigned char>(record.size()), 0x00};
        const ByteVec r = client.Transmit(command);
        ASSERT_EQ(StatusWord(r), 0x9000u);
        // The last piece is the short one: 2060 bytes in chunks of 510 end with 20.
        ASSERT_EQ(r.size() - 2, std::min<std::size_t>(c.chunk, expected.size() - record.size()));
        record.insert(record.end(), r.begin(), r.end() - 2);
    }
    EXPECT_EQ(record, expected);
    const ByteVec past = {0xFF, 0xB1, static_cast<unsigned char>(record.size() >> 8),
                          static_cast<unsigned char>(record.size()), 0x00};
    EXPECT_EQ(ToHex(client.Transmit(past)), "6B00");
}

INSTANTIATE_TEST_SUITE_P(Chunks, IdentityRecord, ::testing::ValuesIn(kRecords),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             // Drops the 7 characters of "idcard-" and the 4 of ".bin": 19 - 11
                             // leaves the 8 of "resident", giving resident_510. GoogleTest needs
                             // unique names without hyphens.
                             name = name.substr(7, name.size() - 11) + "_" + std::to_string(info.param.chunk);
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

// The generated records follow the layout the identity-card reader expects.
TEST(IdentitySampleData, RecordsHaveConsistentLengthsKindsAndPhotoBlocks)
{
    const struct {
        const char* file;
        unsigned char kind;
        unsigned fingerprint;
    } records[] = {{"idcard-resident.bin", ' ', 512}, {"idcard-permit-j.bin", 'J', 0}, {"idcard-foreign-i.bin", 'I', 0}};
    for (const auto& r : records) {
        SCOPED_TRACE(r.file);
        const ByteVec b = SampleFile(r.file);
        ASSERT_GT(b.size(), 6u + 256u);
        // Three lengths, high byte first, such as 05 06 for 1286; the blocks follow in the same
        // order.
        const unsigned text = b[0] << 8 | b[1], photo = b[2] << 8 | b[3], finger = b[4] << 8 | b[5];
        EXPECT_EQ(text, 256u);
        EXPECT_EQ(photo, 1286u);
        EXPECT_EQ(finger, r.fingerprint);
        EXPECT_EQ(b.size(), 6u + text + photo + finger);
        EXPECT_EQ(b[6 + 248], r.kind);
        EXPECT_EQ(std::string(b.begin() + 6 + text, b.begin() + 6 + text + 4), "KWL1");
        // A photo block is 4 marker bytes, 2 factors and their product in bytes, here 1280.
        EXPECT_EQ(b[6 + text + 4] * b[6 + text + 5] + 6u, photo);
        EXPECT_LE(b.size() + 2, 2560u);   // fits the reader's record buffer
    }
}

}  // namespace
