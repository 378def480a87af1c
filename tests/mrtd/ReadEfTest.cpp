// Reading whole files: header forms, chunk offsets, faults mid-file, and
// the caller's buffer never written past the file or its capacity.
#include "tests/mrtd/BacSession.h"
#include "tests/mrtd/FileCard.h"
#include "tests/support/ByteStrings.h"

#include "mrtd/SecureMessaging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The card and the passport must start from the same keys and counter, or the MACs of a protected
// session would not match.
const BacSession& kBac = WorkedExampleBac();
constexpr unsigned char kSentinel = 0xEE;

// The step of 7 is odd, so the bytes repeat only after 256 positions. A chunk of 223 stored at the
// wrong chunk offset therefore shows up as a mismatch.
Bytes Pattern(std::size_t count, unsigned char seed)
{
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(seed + i * 7);
    return out;
}

// The header is taken as given, so its length field must agree with valueLength: 75 82 03E8 goes
// with 1000 and makes a file of 1004 bytes.
Bytes File(const Bytes& header, std::size_t valueLength)
{
    Bytes file = header;
    Bytes value = Pattern(valueLength, 0x31);
    file.insert(file.end(), value.begin(), value.end());
    return file;
}

// The length byte 0x16 announces 22 bytes, made up of objects of 7, 9 and 6 bytes, so the file has
// 24.
const Bytes kCom = Hex("60 16 5F01 04 30313037 5F36 06 303430303030 5C 04 61756B6C");
const Bytes kDg2 = File(Hex("75 82 03E8"), 1000);

// The test keeps the card next to the passport so that it can ask afterwards which reads arrived.
// The card lives on the heap, and its address survives the move when a Session is returned.
struct Session {
    std::shared_ptr<CFileCard> card;
    std::unique_ptr<CScriptedCard> passport;
};

Session Open(const Bytes& file, bool secure, FileCardOptions options = {})
{
    if (secure) {
        options.ksEnc = kBac.ksEnc;
        options.ksMac = kBac.ksMac;
        options.ssc = kBac.ssc;
    }
    Session s;
    // The file is stored under 0x0102 whatever its content, so selecting another identifier plays
    // a missing file.
    s.card = std::make_shared<CFileCard>(std::map<unsigned short, Bytes>{{0x0102, file}}, options);
    s.passport = std::make_unique<CScriptedCard>(AnswerWith(*s.card));
    if (secure) {
        StartBacSession(*s.passport);
    }
    return s;
}

// T is deduced from the field and from the value, and both must agree. That is why an unsigned
// field needs a literal such as 8u.
template <typename T>
FileCardOptions Fault(T FileCardOptions::*field, T value)
{
    FileCardOptions options;
    options.*field = value;
    return options;
}

// Counter value after n protected commands answered 9000.
Bytes SscAfter(unsigned commands)
{
    Bytes ssc = kBac.ssc;
    // The counter moves once for the command and once for its response, so 3 commands take 6
    // steps.
    for (unsigned i = 0; i < 2 * commands; ++i)
        OracleIncrement(ssc);
    return ssc;
}

} // namespace

class ReadEfChunks : public testing::TestWithParam<bool> {};

TEST_P(ReadEfChunks, ReadsEachHeaderFormWhole)
{
    const bool secure = GetParam();
    // The reads are offset and count. The first always asks for 4 bytes, and the next starts where
    // the value starts, so a two-byte header has bytes 2 and 3 read again. For kDg2, the 1000
    // value bytes split into four chunks of 223 and a last one of 108. A file of exactly 4 bytes
    // needs no second read.
    struct Case {
        const char* name;
        Bytes file;
        std::vector<FileRead> reads;
    } cases[] = {
        {"one-byte length", kCom, {{0, 4}, {2, 22}}},
        {"81 length", File(Hex("61 81 C8"), 200), {{0, 4}, {3, 200}}},
        {"82 length", kDg2, {{0, 4}, {4, 223}, {227, 223}, {450, 223}, {673, 223}, {896, 108}}},
        {"exactly 4 bytes", Hex("5C 02 61 75"), {{0, 4}}},
        {"one chunk exactly", File(Hex("77 81 E1"), 225), {{0, 4}, {3, 223}, {226, 2}}},
        // Genuine zeros before the padding stay part of the file.
        {"ends in zeros", Hex("5C 06 61 75 6B 00 00 00"), {{0, 4}, {2, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = Open(c.file, secure);
        // Room beyond the file shows any write past its end.
        Bytes buffer(c.file.size() + 16, kSentinel);
        // A start value that matches no file length shows that the call really sets it.
        std::uint32_t length = 99;
        ASSERT_EQ(s.passport->RF_Passport_ReadEF(0x0102, buffer.data(), &length,
                                                  static_cast<std::uint32_t>(buffer.size())),
                  0);
        EXPECT_EQ(length, c.file.size());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), c.file);
        EXPECT_EQ(Bytes(buffer.begin() + length, buffer.end()), Bytes(16, kSentinel));
        EXPECT_EQ(s.card->Reads(), c.reads);
        EXPECT_TRUE(s.card->CommandMacsValid());
        // The class byte 0x0C marks a protected command, 0x00 a plain one.
        EXPECT_EQ(s.passport->m_commands[0][0], secure ? 0x0C : 0x00);
        if (secure) {
            // The select counts as a command besides the reads: kCom takes 1 + 2 = 3 commands.
            EXPECT_EQ(s.passport->SecureMessaging().Ssc(), SscAfter(static_cast<unsigned>(1 + c.reads.size())));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndProtected, ReadEfChunks, testing::Bool(),
                         [](const auto& info) { return info.param ? "Protected" : "Plain"; });

TEST(ReadEf, FaultsInTheMiddleLeaveZerosAfterTheBreak)
{
    // Read positions in the options count from zero, so corruptMacAtRead 2 hits the third read,
    // after 4 + 223 = 227 good bytes. A fault in the header read leaves length 0, while a later
    // one keeps the announced 1004. Capacities 1003 and 1004 sit on both sides of the file's size.
    struct Case {
        const char* name;
        FileCardOptions options;
        std::uint32_t capacity;
        int status;
        std::uint32_t length;
        std::uint32_t validUpTo;   // bytes before this are the file's
        std::size_t reads;
    } cases[] = {
        {"MAC changed on the third read", Fault(&FileCardOptions::corruptMacAtRead, 2), 1100, 1, 1004, 227, 3},
        {"read that brings nothing", Fault(&FileCardOptions::emptyReadAt, 1), 1100, 1, 1004, 4, 2},
        {"more bytes than asked", Fault(&FileCardOptions::extraPlainBytes, 8u), 1100, 1, 0, 0, 1},
        // A header announcing more than the buffer holds is refused at once.
        {"larger than the buffer", {}, 1003, 1, 0, 0, 1},
        {"fits the buffer exactly", {}, 1004, 0, 1004, 1004, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = Open(kDg2, true, c.options);
        Bytes buffer(1100, kSentinel);
        std::uint32_t length = 99;
        EXPECT_EQ(s.passport->RF_Passport_ReadEF(0x0102, buffer.data(), &length, c.capacity),
                  c.status);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(s.card->Reads().size(), c.reads);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.validUpTo),
                  Bytes(kDg2.begin(), kDg2.begin() + c.validUpTo));
        // With length 0 the content within the capacity is left unchecked, since no file was
        // reported.
        if (c.length != 0) {
            EXPECT_EQ(Bytes(buffer.begin() + c.validUpTo, buffer.begin() + c.length),
                      Bytes(c.length - c.validUpTo, 0));
        }
        // The real buffer is larger than the capacity passed for the last two cases, so a write
        // past the stated limit would destroy sentinels here.
        EXPECT_EQ(Bytes(buffer.begin() + c.capacity, buffer.end()),
                  Bytes(buffer.size() - c.capacity, kSentinel));
    }
}

TEST(ReadEf, StopsWhereReadBinaryCannotAddress)
{
    // READ BINARY offsets end at 0x7FFF: a larger file breaks there rather
    // than sending P1 with its top bit set (a short file identifier).
    const Bytes big = File(Hex("75 82 9000"), 0x9000);
    // The session is plain. The protected one in the last test goes on past 0x7FFF with the odd
    // instruction.
    Session s = Open(big, false);
    Bytes buffer(big.size());
    std::uint32_t length = 0;
    EXPECT_EQ(s.passport->RF_Passport_ReadEF(0x0102, buffer.data(), &length,
                                              static_cast<std::uint32_t>(buffer.size())),
              1);
    EXPECT_EQ(length, big.size());
    // Chunk 147 starts at 32562, still below 0x7FFF (32767), and ends at 32785, where the next
    // read would have to start. Only the start offset is limited, so this last chunk still arrives
    // in full. With the header read that makes 148 reads.
    const std::size_t breakAt = 4 + 147 * EF_READ_CHUNK;
    ASSERT_EQ(s.card->Reads().size(), 148u);
    EXPECT_EQ(s.card->Reads().back().offset, breakAt - EF_READ_CHUNK);
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + breakAt, buffer.begin()));
    EXPECT_EQ(Bytes(buffer.begin() + breakAt, buffer.end()), Bytes(big.size() - breakAt, 0));
}

TEST(ReadEf, CardGoneMidFileGivesItsCode)
{
    // A transmit error comes back as its own code and a bare status word as its value, while
    // success without any bytes becomes 1.
    struct Case {
        const char* name;
        CardReply gone;
        int status;
    } cases[] = {
        {"transmit fails", {static_cast<long>(SCARD_W_REMOVED_CARD), {}}, static_cast<int>(SCARD_W_REMOVED_CARD)},
        {"transmit brings no bytes", {SCARD_S_SUCCESS, {}}, 1},
        {"status word", {SCARD_S_SUCCESS, Hex("6B00")}, 0x6B00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = std::make_shared<CFileCard>(std::map<unsigned short, Bytes>{{0x0102, kDg2}},
                                                FileCardOptions{});
        // Select, header, two chunks; then the card is gone.
        auto sent = std::make_shared<int>(0);
        // std::function may copy the lambda, so the count sits behind a shared pointer and all
        // copies advance the same one. Commands 1 to 4 reach the card and the fifth gets the
        // fault.
        CScriptedCard passport([card, sent, c](const Bytes& command) {
            return ++*sent > 4 ? c.gone : card->Answer(command);
        });
        Bytes buffer(1004, kSentinel);
        std::uint32_t length = 0;
        EXPECT_EQ(passport.RF_Passport_ReadEF(0x0102, buffer.data(), &length, 1004), c.status);
        EXPECT_EQ(length, 1004u);
        // The split lies at 4 + 2 * 223 = 450, which leaves 1004 - 450 = 554 bytes to be zeroed.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 450), Bytes(kDg2.begin(), kDg2.begin() + 450));
        EXPECT_EQ(Bytes(buffer.begin() + 450, buffer.end()), Bytes(554, 0));
    }
}

TEST(ReadEf, EarlyFailuresLeaveLengthZero)
{
    // The missing-file cases ask for 0x0101 while the card holds 0x0102. The 200 filler bytes let
    // the header read succeed in the last two cases, so it is the length form that is refused.
    struct Case {
        const char* name;
        bool secure;
        unsigned short fileId;
        Bytes file;
        int status;
    } cases[] = {
        {"plain missing file", false, 0x0101, kCom, 0x6A82},
        {"protected missing file", true, 0x0101, kCom, 0x6A82},
        {"file shorter than the header read", false, 0x0102, Hex("61"), 1},
        {"84 form, no short length", false, 0x0102, Cat({Hex("61 84 00 00 00 10"), Bytes(200, 0x41)}), 1},
        {"indefinite length", false, 0x0102, Cat({Hex("61 80"), Bytes(200, 0x41)}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = Open(c.file, c.secure);
        Bytes buffer(64, kSentinel);
        std::uint32_t length = 99;
        EXPECT_EQ(s.passport->RF_Passport_ReadEF(c.fileId, buffer.data(), &length, 64), c.status);
        EXPECT_EQ(length, 0u);
    }
}

TEST(ReadEf, ProtectedOnceAuthenticationWasAttempted)
{
    // The reply queue is empty, so the first command sent already finds the card gone.
    CScriptedCard passport(ReplyQueue({}));
    EXPECT_EQ(passport.RF_Passport_Authenticate("too short"), PASSPORT_ERR_MRZ);
    Bytes buffer(64);
    std::uint32_t length = 0;
    EXPECT_EQ(passport.RF_Passport_ReadEF(0x0102, buffer.data(), &length, 64),
              static_cast<int>(SCARD_E_NO_SMARTCARD));
    // The refused key sent nothing, so the one command recorded is the read's select, and it went
    // out protected.
    ASSERT_EQ(passport.m_commands.size(), 1u);
    EXPECT_EQ(passport.m_commands[0][0], 0x0C);
}

TEST(ReadEf, PastOffset7FFFTheOddInsReadsAndTheBufferGrows)
{
    // The first file has 40004 bytes and fits the starting buffer. The second has 5 + 70000 =
    // 70005 and forces it to grow beyond 65540.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"82 length of 40,000", File(Hex("75 82 9C40"), 40000)},
        {"83 length of 70,000", File(Hex("75 83 011170"), 70000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = Open(c.file, true);
        std::vector<unsigned char> buffer(65540, kSentinel);
        std::uint32_t length = 0;
        // Passing the vector itself lets the call resize it. Pointers taken from data() beforehand
        // may no longer be valid afterwards.
        ASSERT_EQ(s.passport->RF_Passport_ReadEF(0x0102, &buffer, &length), 0);
        ASSERT_EQ(length, c.file.size());
        EXPECT_GE(buffer.size(), c.file.size());
        EXPECT_TRUE(std::equal(c.file.begin(), c.file.end(), buffer.begin()));
        for (const FileRead& read : s.card->Reads())
            EXPECT_EQ(read.odd, read.offset > 0x7FFF) << read.offset;
        EXPECT_TRUE(s.card->CommandMacsValid());
    }

    // A fixed buffer stays bounded by its capacity.
    Session fixed = Open(cases[1].file, true);
    std::vector<unsigned char> buffer(65540);
    std::uint32_t length = 99;
    // Here the raw pointer cannot grow, and 70005 bytes exceed the 65540 given, so the file is
    // refused with length 0.
    EXPECT_EQ(fixed.passport->RF_Passport_ReadEF(0x0102, buffer.data(), &length, 65540), 1);
    EXPECT_EQ(length, 0u);
}
