// The protocol against pcscd, vpcd and the virtual reader's travel
// document: BAC, every file of the specimen whole, faults on the air.
#include "mrtd/RFPassport.h"

#include "tests/support/PcscClient.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The identifiers double as file names on disk: 0x011E is compared with the file 011E in the
// passport directory.
const unsigned short kFiles[] = {0x011E, 0x0101, 0x0102, 0x010B, 0x010C, 0x010F, 0x011D};

std::string PassportDir()
{
    return CVirtualReader::DataDir() + "/passport";
}

// A file that cannot be opened gives an empty result rather than an error, because the iterator is
// at its end from the start. Callers must treat empty as absent.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SpecimenKey()
{
    Bytes text = ReadFile(PassportDir() + "/MRZ.txt");
    std::string key;
    // Everything up to and including the space, so line breaks too, is dropped, which joins the
    // lines of the text into one unbroken key.
    for (unsigned char c : text) {
        if (c > ' ')
            key += static_cast<char>(c);
    }
    return key;
}

std::string FileName(unsigned short fileId)
{
    // Four hex digits and the terminator fit, since an unsigned short ends at FFFF. The padding
    // matters: 0x011E must become "011E", not "11E".
    char name[8];
    std::snprintf(name, sizeof name, "%04X", fileId);
    return name;
}

// Reader, connection and session together, in the order they must go.
struct Bench {
    // Members are built in declaration order, so the reader must stay declared before the card
    // that takes its name. Destruction runs backwards and ends the connection before the reader.
    // If the reader failed, "-" stands in as a name and Ready() reports the failure.
    explicit Bench(std::vector<std::string> args)
        : reader(std::move(args)), card(reader.Ok() ? reader.ReaderName() : std::string("-"))
    {
        passport.m_phCard = card.Handle();
    }
    bool Ready() const { return reader.Ok() && card.Status() == SCARD_S_SUCCESS; }

    CVirtualReader reader;
    CPcscClient card;
    RFPassport passport;
};

std::vector<std::string> PassportArgs(std::vector<std::string> more = {})
{
    std::vector<std::string> args = {"--card", "passport", "--data", PassportDir()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

} // namespace

TEST(PassportReader, AuthenticatesAndReadsEveryFileWhole)
{
    Bench bench(PassportArgs());
    ASSERT_TRUE(bench.Ready());
    ASSERT_EQ(bench.passport.RF_Passport_Authenticate(SpecimenKey().c_str()), 0);

    // Four header bytes and the largest two-byte length, 65535, make 65539, so such a file fits.
    std::vector<unsigned char> buffer(65540);
    int filesRead = 0;
    for (unsigned short fileId : kFiles) {
        SCOPED_TRACE(FileName(fileId));
        Bytes expected = ReadFile(PassportDir() + "/" + FileName(fileId));
        // A specimen may lack some of the files. The count checked after the loop keeps the test
        // from passing when nearly all were skipped.
        if (expected.empty())
            continue;
        std::uint32_t length = 0;
        ASSERT_EQ(bench.passport.RF_Passport_ReadEF(fileId, buffer.data(), &length), 0);
        // This has to stop the test on a mismatch, because the comparison below runs over
        // expected.size() bytes.
        ASSERT_EQ(length, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
        ++filesRead;
        // Parsing happens inside the loop because the next file overwrites the shared buffer.
        if (fileId == 0x011E) {
            EXPECT_EQ(bench.passport.RF_Passport_ParseCom(buffer.data(), length), 0);
            EXPECT_EQ(bench.passport.m_present[1], 1);
        }
    }
    EXPECT_GE(filesRead, 3);
}

TEST(PassportReader, WrongKeyIsRefusedByTheChip)
{
    Bench bench(PassportArgs());
    ASSERT_TRUE(bench.Ready());
    std::string key = SpecimenKey();
    // Whatever the first character was, it changes, and the key keeps its length.
    key[0] = key[0] == 'X' ? 'Y' : 'X';
    int result = bench.passport.RF_Passport_Authenticate(key.c_str());
    // The chip's own status word, not one of the protocol codes.
    EXPECT_EQ(result, 0x6300);
    // The non-zero start value proves that the failed read itself sets the length to 0.
    std::uint32_t length = 7;
    unsigned char buffer[64];
    EXPECT_NE(bench.passport.RF_Passport_ReadEF(0x011E, buffer, &length, sizeof buffer), 0);
    EXPECT_EQ(length, 0u);
}

TEST(PassportReader, FreshSessionReadsPlain)
{
    Bench bench(PassportArgs());
    ASSERT_TRUE(bench.Ready());
    Bytes expected = ReadFile(PassportDir() + "/011E");
    std::vector<unsigned char> buffer(65540);
    std::uint32_t length = 0;
    ASSERT_EQ(bench.passport.RF_Passport_ReadEF(0x011E, buffer.data(), &length), 0);
    ASSERT_EQ(length, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(bench.passport.m_bSecure, 0);
}

TEST(PassportReader, CardRemovedMidFileLeavesZerosAfterTheBreak)
{
    // BAC takes 3 commands, the select and header read 2, then two chunks.
    Bench bench(PassportArgs({"--remove-after", "7"}));
    ASSERT_TRUE(bench.Ready());
    Bytes expected = ReadFile(PassportDir() + "/0102");
    // The break comes at byte 450, so a file of more than 1000 bytes has a long tail left to
    // check.
    ASSERT_GT(expected.size(), 1000u);
    ASSERT_EQ(bench.passport.RF_Passport_Authenticate(SpecimenKey().c_str()), 0);

    // The 0xEE fill tells zeros written by the read from bytes it never touched.
    std::vector<unsigned char> buffer(65540, 0xEE);
    std::uint32_t length = 0;
    int status = bench.passport.RF_Passport_ReadEF(0x0102, buffer.data(), &length);
    RecordProperty("read_result", std::to_string(status));
    // The removal can surface as either of two PC/SC codes or as the reader's own 1, so the value
    // seen is recorded as a property.
    EXPECT_TRUE(status == static_cast<int>(SCARD_W_REMOVED_CARD) ||
                status == static_cast<int>(SCARD_E_NO_SMARTCARD) || status == 1)
        << std::hex << status;
    // The length is the one the header announced, although the read broke off before the end.
    ASSERT_EQ(length, expected.size());
    // The header read gives 4 bytes and the two chunks 223 each, so 450 bytes are genuine.
    const std::size_t breakAt = 4 + 2 * EF_READ_CHUNK;
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + breakAt, buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + breakAt, buffer.begin() + length,
                            [](unsigned char b) { return b == 0; }));
    // Zeroing stops at the announced length, and the byte after it keeps its fill.
    EXPECT_EQ(buffer[length], 0xEE);
}

TEST(PassportReader, ProtectedFaultsEndTheRead)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        // Protected responses: select, header read, then the first chunk.
        {"MAC changed", {"--corrupt-mac", "3"}, 1},
        {"reads bring no data", {"--empty-read"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case starts the count of protected responses afresh.
        Bench bench(PassportArgs(c.args));
        ASSERT_TRUE(bench.Ready());
        ASSERT_EQ(bench.passport.RF_Passport_Authenticate(SpecimenKey().c_str()), 0);
        std::vector<unsigned char> buffer(65540);
        std::uint32_t length = 0;
        EXPECT_EQ(bench.passport.RF_Passport_ReadEF(0x0101, buffer.data(), &length), c.status);
    }
}
