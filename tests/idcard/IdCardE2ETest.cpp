// Identity cards through pcscd and the virtual reader: the record read at
// several chunk sizes, and the command line's read with and without the
// decoder plug-in in its working directory.
#include "tests/idcard/IdCardFixtures.h"

#include "idcard/IdCardRead.h"
#include "idcard/IdCardText.h"
#include "reader/CardExchange.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VReader.h"

#include <PCSC/winscard.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const char* const RECORD_FILES[] = {"idcard-resident.bin", "idcard-permit-j.bin", "idcard-foreign-i.bin"};
// The command line is given an MRZ, but no check in these tests depends on its content.
const char* const ANY_MRZ = "L898902C<369080619406236";

fs::path RecordFile(const char* name) { return fs::path(CVirtualReader::DataDir()) / name; }

// Card text separates its lines with CR LF, while the command line's output is searched for bare
// LF. Just the CR of a pair is erased, so a lone CR stays; the search can resume at the same
// position because an LF is there now.
std::string CrLfToLf(std::string text)
{
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// Reads the record over a connection of our own, as the read worker does.
int ReadOverPcsc(const std::string& readerName, Bytes* record, std::uint32_t* total)
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return -1;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    // Stays -1 when the connection fails, which the caller's comparison with 0x9000 reports.
    int status = -1;
    if (SCardConnect(context, readerName.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &card,
                     &protocol) == SCARD_S_SUCCESS) {
        CCardExchange session;
        // The session gets a pointer to the local handle, not the handle itself, so card must
        // outlive its use.
        session.m_phCard = &card;
        // The buffer keeps its 2,560 bytes however short the record is; the caller takes the
        // record's length from total.
        record->assign(2560, 0);
        status = RF_IDCard_ReadInfor(session, record->data(), 2560, total);
        SCardDisconnect(card, SCARD_LEAVE_CARD);
    }
    SCardReleaseContext(context);
    return status;
}

TEST(IdCardE2E, RecordArrivesWholeAtSeveralChunkSizes)
{
    const Bytes expected = ReadFileBytes(RecordFile("idcard-resident.bin"));
    // ReadFileBytes returns no bytes for a file it cannot open, so this stops the test before an
    // empty record could compare equal.
    ASSERT_GT(expected.size(), IDCARD_TEXT_RECORD_SIZE);
    // A chunk of 7 brings the six length bytes and a single byte of text in the first answer; the
    // larger sizes cut the record at other places. Each size gets a fresh virtual reader.
    for (int chunk : {510, 255, 64, 7}) {
        SCOPED_TRACE(chunk);
        CVirtualReader reader({"--card", "idcard", "--idcard", RecordFile("idcard-resident.bin").string(),
                               "--chunk", std::to_string(chunk)});
        ASSERT_TRUE(reader.Ok());
        Bytes record;
        std::uint32_t total = 0;
        ASSERT_EQ(ReadOverPcsc(reader.ReaderName(), &record, &total), 0x9000);
        ASSERT_EQ(total, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record.begin()));
    }
}

// kovalen-cli read in the scratch directory.
ChildResult RunCliRead(const std::string& readerName)
{
    // Callers prepare the scratch directory, its Logs folder and, where wanted, the plug-in first,
    // because the child looks for them in its working directory.
    return RunChild(KOVALEN_CLI_PATH, {"--reader", readerName, "read", "--mrz", ANY_MRZ, "--wait", "20"});
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct CliCase {
    const char* file;
    bool plugin;
};

// The last case repeats the resident card without the plug-in: its text must still appear while
// the photo files and the image line must not.
const CliCase CLI_CASES[] = {
    {"idcard-resident.bin", true},
    {"idcard-permit-j.bin", true},
    {"idcard-foreign-i.bin", true},
    {"idcard-resident.bin", false},
};

TEST(IdCardE2E, CommandLineShowsTheTextAndThePhotoOnlyWithThePlugin)
{
    for (const CliCase& c : CLI_CASES) {
        SCOPED_TRACE(testing::Message() << c.file << (c.plugin ? " with" : " without") << " plug-in");
        const Bytes record = ReadFileBytes(RecordFile(c.file));
        ASSERT_GT(record.size(), IDCARD_TEXT_RECORD_SIZE);
        // A new directory for each case keeps photo files of the previous case from satisfying the
        // checks below.
        CScratchDir dir;
        fs::create_directory("Logs");
        if (c.plugin)
            fs::copy_file(WLTRS_PLUGIN_PATH, dir.Path() / "WltRS.so");
        CVirtualReader reader({"--card", "idcard", "--idcard", RecordFile(c.file).string()});
        ASSERT_TRUE(reader.Ok());

        const ChildResult run = RunCliRead(reader.ReaderName());
        EXPECT_EQ(run.exitStatus, 0) << run.out;
        EXPECT_TRUE(Contains(run.out, "=> RF_IDCard_ReadInfor( ): return: 0x9000;\n")) << run.out;
        EXPECT_TRUE(Contains(run.out, "Num. 0001; Err 0000; Time:")) << run.out;
        // The text block starts behind the six bytes of lengths.
        EXPECT_TRUE(Contains(run.out, CrLfToLf(IdCardTextOf(record.data() + 6)))) << run.out;
        EXPECT_EQ(fs::exists("id.wlt"), c.plugin);
        EXPECT_EQ(fs::exists("id.bmp"), c.plugin);
        EXPECT_EQ(Contains(run.out, "image: "), c.plugin) << run.out;
        if (c.plugin) {
            // The lengths are big-endian and the photo follows the text. With lengths 01 00 and 04
            // 00, text is 256 and photo 1024, so the photo runs from byte 262 up to, not
            // including, 1286.
            const std::uint32_t text = record[0] << 8 | record[1];
            const std::uint32_t photo = record[2] << 8 | record[3];
            const auto start = record.begin() + 6 + text;
            EXPECT_EQ(ReadFileBytes("id.wlt"), Bytes(start, start + photo));
        }
    }
}

struct FailedReadCase {
    const char* name;
    std::vector<std::string> options;
};

// The options make the virtual reader misbehave. FF B1 are the first two bytes of the read
// command. An announced length of 2,559 needs 2,561 bytes with the status bytes, one more than the
// 2,560 byte buffer.
const FailedReadCase FAILED_READS[] = {
    {"status word", {"--sw", "FFB1=6A82"}},
    {"chunks without data", {"--empty-read"}},
    {"record larger than the buffer", {"--announce-length", "2559"}},
};

TEST(IdCardE2E, FailedRecordReadCountsAsAnErrorAndShowsNothing)
{
    for (const FailedReadCase& c : FAILED_READS) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        fs::create_directory("Logs");
        // With a working plug-in present, a missing id.wlt can be put down to the failed read.
        fs::copy_file(WLTRS_PLUGIN_PATH, dir.Path() / "WltRS.so");
        std::vector<std::string> args = {"--card", "idcard", "--idcard",
                                         RecordFile("idcard-resident.bin").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CVirtualReader reader(args);
        ASSERT_TRUE(reader.Ok());

        const ChildResult run = RunCliRead(reader.ReaderName());
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        EXPECT_TRUE(Contains(run.out, "Num. 0001; Err 0001; Time:")) << run.out;
        EXPECT_FALSE(Contains(run.out, "RF_IDCard_ReadInfor")) << run.out;
        // This is the title line of a resident card's text, so its absence shows that no card text
        // was printed.
        EXPECT_FALSE(Contains(run.out, "居民身份证")) << run.out;
        EXPECT_FALSE(fs::exists("id.wlt"));
    }
}

} // namespace
