// Reading a passport end to end: kovalen-cli as its own process in a
// scratch working directory, pcscd, vpcd and the virtual reader.
#include "tests/session/CliReadE2E.h"
#include "tests/session/ReadTraces.h"

#include "tests/support/Hex.h"

#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs kovalen-cli against a virtual card and compares its output, exit status, images and log
// files with what the card's own files predict. DataSet loads those files and builds the expected
// text from them, taking the order of the groups from ORDER, while CommandsFor predicts how many
// commands a file costs. The tests work on relative paths, so a scratch directory is entered
// first, and a Logs folder is made before any run that is meant to read. Exit status 0 stands for
// a read without errors, 1 for an error counted in the statistics and 2 for a run that never got
// to a card.
constexpr unsigned kChunk = 223;

Bytes FileBytes(const fs::path& path)
{
    const std::string text = ReadWhole(path);
    return Bytes(text.begin(), text.end());
}

// Strips the end only. A newline left on the key from MRZ.txt would lengthen it, and the program
// refuses a 25-character key before reading.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Header length of an elementary file's outer TLV.
unsigned HeaderLength(const Bytes& file)
{
    // Assumes a one-byte tag and at least two bytes of file. 0x82 announces two length bytes and
    // 0x81 one; any other value is itself the length, giving headers of 4, 3 and 2 bytes.
    return file[1] == 0x82 ? 4 : file[1] == 0x81 ? 3 : 2;
}

// The elementary file's share of the commands: SELECT, the 4-byte header
// read, then chunks of 223 bytes from the end of the header.
unsigned CommandsFor(const Bytes& file)
{
    // Adding kChunk - 1 rounds the division up. A 500-byte file with a 4-byte header leaves 496
    // bytes, (496 + 222) / 223 = 3 chunks, so 5 commands. The arithmetic is unsigned, so the file
    // must not be shorter than its header.
    return 2 + (static_cast<unsigned>(file.size()) - HeaderLength(file) + kChunk - 1) / kChunk;
}

// One data group of the reading order, as the log names it.
struct Group {
    // The tag that stands for this file in the tag list of EF.COM.
    unsigned char listTag;
    const char* fid;
    const char* name;
    const char* comText;
};

// The row order is the order in which the files are expected in the log.
// CardRemovedInsideDG2ShowsThePartialImage takes DG2 by its index 2 and treats later rows as files
// read later, so moving a row affects that test too.
const Group ORDER[] = {
    {0x61, "0101", "DG1", "; DG1"},   {0x6B, "010B", "DG11", "; DG11"}, {0x75, "0102", "DG2", "; DG2"},
    {0x6C, "010C", "DG12", "; DG12"}, {0x6F, "010F", "DG15", "; DG15"}, {0x77, "011D", "SOD", "; SOD"},
};

// A travel-document data set of the virtual reader, and the log it must give.
struct DataSet {
    fs::path dir;
    std::map<std::string, Bytes> files;
    Bytes tagList;
    std::string key;

    // The folder must hold 011E and MRZ.txt; the other files are optional, and an absent one
    // simply gets no entry in the map.
    explicit DataSet(const fs::path& folder) : dir(folder)
    {
        for (const char* fid : {"011E", "0101", "0102", "010B", "010C", "010F", "011D"}) {
            if (fs::exists(dir / fid))
                files[fid] = FileBytes(dir / fid);
        }
        key = Trimmed(ReadWhole(dir / "MRZ.txt"));
        const Bytes& com = files["011E"];
        // Walks the objects inside EF.COM to find the tag list, 5C. With 5C 04 61 75 6B 77,
        // lengthAt is at + 1, the four tags are copied and at moves on by 6.
        for (std::size_t at = HeaderLength(com); at + 1 < com.size();) {
            // A tag whose low five bits are all set, such as 5F, goes on in a second byte. Without
            // this test that byte would be taken for the length and the walk would lose its place.
            const bool twoByteTag = (com[at] & 0x1F) == 0x1F;
            const std::size_t lengthAt = at + (twoByteTag ? 2 : 1);
            // The length is taken from a single byte, so the objects inside EF.COM must be shorter
            // than 128 bytes.
            const std::size_t length = com[lengthAt];
            if (com[at] == 0x5C)
                tagList.assign(com.begin() + lengthAt + 1, com.begin() + lengthAt + 1 + length);
            at = lengthAt + 1 + length;
        }
    }

    bool Listed(const Group& group) const
    {
        // Both conditions are needed: the callers fetch the file with files.at, which throws if a
        // listed file is not in the folder.
        return std::find(tagList.begin(), tagList.end(), group.listTag) != tagList.end() &&
               files.count(group.fid) != 0;
    }

    std::string ComSummary() const
    {
        // Follows the order of the card's tag list, not that of ORDER, and does not ask whether
        // the file exists. Tags 61 75 give "COM; DG1; DG2"; a tag without a row in ORDER adds
        // nothing.
        std::string text = "COM";
        for (unsigned char tag : tagList) {
            for (const Group& group : ORDER) {
                if (group.listTag == tag)
                    text += group.comText;
            }
        }
        return text;
    }

    // The first cycle's log pane text (LF line ends), ATR and time left open.
    std::string VerboseLog() const
    {
        const Bytes& com = files.at("011E");
        // "ATR" here and "Time:T" in the tests are literal placeholders, so this text is to be
        // compared with output that went through Normalised.
        std::string log = "Attrib: ATR\n=> RF_Passport_Authenticate(cMaCode);\t\treturn: 0x0000;\n"
                          "=> RF_Passport_ReadEF(0x011E, );\t\treturn: 0x0000;\n"
                          "Read EF.COM length:" + std::to_string(com.size()) + "\n" + ToHex(com) + "\n" +
                          ComSummary() + "\n";
        for (const Group& group : ORDER) {
            if (!Listed(group))
                continue;
            const Bytes& file = files.at(group.fid);
            log += std::string("=> RF_Passport_ReadEF(0x") + group.fid + ", );\t\treturn: 0x0000;\n";
            log += std::string("Read EF.") + group.name + " length:" + std::to_string(file.size()) + "\n";
            // The pane shows only the length of DG2 and SOD; VerboseFile expects their bytes in
            // the working log as well.
            if (std::string(group.name) != "DG2" && std::string(group.name) != "SOD")
                log += ToHex(file) + "\n";
        }
        return log;
    }

    // The working log of the first cycle, without its statistics line.
    std::string VerboseFile() const
    {
        // Differs from the pane text in more than its CRLF line ends: the authentication and
        // EF.COM lines are not in the file.
        std::string text = "Attrib: ATR\r\n";
        for (const Group& group : ORDER) {
            if (!Listed(group))
                continue;
            const Bytes& file = files.at(group.fid);
            text += std::string("=> RF_Passport_ReadEF(0x") + group.fid + ", );\t\treturn: 0x0000;\r\n";
            text += std::string("Read EF.") + group.name + " length:" + std::to_string(file.size()) + "\r\n" +
                    ToHex(file) + "\r\n";
        }
        return text;
    }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Skips the five bytes 61, length, 5F 1F, length in front of the MRZ. The second MRZ line starts
// at character 44, and its first nine characters are the number, with any '<' filler kept.
std::string DocumentNumber(const DataSet& set)
{
    const Bytes& dg1 = set.files.at("0101");
    const std::string mrz(dg1.begin() + 5, dg1.end());
    return mrz.substr(44, 9);
}

const char* const DATA_SETS[] = {"passport", "passport-j2k", "passport-jp2"};

TEST(ReadE2E, SingleReadOfEachSpecimen)
{
    for (const char* name : DATA_SETS) {
        SCOPED_TRACE(name);
        const fs::path folder = fs::path(CVirtualReader::DataDir()) / name;
        ASSERT_TRUE(fs::exists(folder / "MRZ.txt")) << "data set missing: " << folder;
        const DataSet set(folder);
        CScratchDir dir;
        fs::create_directory("Logs");
        CVirtualReader reader({"--card", "passport", "--data", folder.string()});
        ASSERT_TRUE(reader.Ok());

        const ChildResult run = RunCli(reader.ReaderName(), {"--mrz", set.key, "--wait", "20"});
        EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
        const std::string out = Normalised(run.out);
        const std::string stats = "Num. 0001; Err 0000; Time:T; \n";
        // Everything before the document block must match exactly, so an extra or missing log line
        // fails here. ASSERT ends the whole test, and the remaining data sets are then not tried.
        ASSERT_EQ(out.substr(0, out.find("document:")), set.VerboseLog() + stats);

        const std::string image = fs::exists("ImageDG2.jpg") ? "./ImageDG2.jpg" : "./ImageDG2.bmp";
        EXPECT_TRUE(Contains(out, "document:\n姓名: ")) << out;
        EXPECT_TRUE(Contains(out, "\n护照编号: " + DocumentNumber(set) + "\n")) << out;
        // The 8 covers "image: " and the newline: for "./ImageDG2.jpg" the last 22 characters are
        // compared. The size is tested first because a shorter output would make the unsigned
        // offset wrap and substr throw.
        EXPECT_TRUE(out.size() >= image.size() + 8 && out.substr(out.size() - image.size() - 8) == "image: " + image + "\n")
            << out;
        EXPECT_TRUE(fs::exists(image));
        // Together with the check above, exactly one of the two image formats must have been
        // written.
        EXPECT_FALSE(fs::exists("ImageDG2.jpg") && fs::exists("ImageDG2.bmp"));

        const std::vector<fs::path> logs = LogFiles();
        ASSERT_EQ(logs.size(), 1u);
        const std::string logName = logs[0].filename().string();
        EXPECT_TRUE(std::regex_match(logName, std::regex(DocumentNumber(set) + " .+ [0-9]{14}\\.log"))) << logName;
        EXPECT_EQ(Normalised(ReadWhole(logs[0])), set.VerboseFile() + "Num. 0001; Err 0000; Time:T; \r\n");
    }
}

// The specimen on the virtual reader, read in a scratch working directory
// with a Logs folder.
struct SpecimenOnReader : ScratchReader {
    SpecimenOnReader() : ScratchReader(PassportCard(SPECIMEN)) {}
    const DataSet set{SPECIMEN};
};

TEST(ReadE2E, WrongKeyFailsTheAuthentication)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "specimen missing";
    const SpecimenOnReader specimen;
    ASSERT_TRUE(specimen.reader.Ok());

    const ChildResult run =
        RunCli(specimen.reader.ReaderName(), {"--mrz", "AB1234567<169010117310011", "--wait", "20"});
    EXPECT_EQ(run.exitStatus, 2) << "a 25-character key is refused before reading";
    EXPECT_EQ(run.out, "机读码错误\n");

    // This key has the accepted 24 characters but does not belong to the card, so the run gets as
    // far as the authentication and counts one error.
    const ChildResult wrong =
        RunCli(specimen.reader.ReaderName(), {"--mrz", "AB1234567<16901011731001", "--wait", "20"});
    EXPECT_EQ(wrong.exitStatus, 1) << wrong.out;
    const std::string out = Normalised(wrong.out);
    EXPECT_TRUE(std::regex_match(out, std::regex("Attrib: ATR\n"
                                                 "=> RF_Passport_Authenticate\\(cMaCode\\);\t\treturn: 0x[0-9A-F]{4,8};\n"
                                                 "Num. 0001; Err 0001; Time:T; \n")))
        << out;
    // The pattern above would also accept 0x0000, so success has to be ruled out separately.
    EXPECT_FALSE(Contains(out, "return: 0x0000;"));
    EXPECT_FALSE(fs::exists("ImageDG2.jpg"));
    // No DG1 was shown: the working log keeps its name.
    EXPECT_EQ(Normalised(ReadWhole("Logs/PassportData.tmp")), "Attrib: ATR\r\nNum. 0001; Err 0001; Time:T; \r\n");
}

TEST(ReadE2E, CardRemovedInsideDG2ShowsThePartialImage)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "specimen missing";
    const DataSet set(SPECIMEN);
    const Group* dg2 = &ORDER[2];
    ASSERT_TRUE(set.Listed(*dg2));
    CScratchDir dir;
    fs::create_directory("Logs");

    // Count the commands of a whole read, then remove the card half way
    // through DG2's chunks.
    unsigned total = 0;
    {
        // The inner scope ends this reader before the second one is created with the removal
        // option.
        CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string(), "--exchange-log", "full.log"});
        ASSERT_TRUE(reader.Ok());
        ASSERT_EQ(RunCli(reader.ReaderName(), {"--mrz", set.key}).exitStatus, 0);
        std::istringstream log(ReadWhole("full.log"));
        for (std::string line; std::getline(log, line);)
            total += line.rfind("> ", 0) == 0 ? 1 : 0;
    }
    unsigned after = 0;
    for (const Group& group : ORDER) {
        // Comparing addresses within ORDER picks the rows behind DG2, which are the files read
        // after it.
        if (&group > dg2 && set.Listed(group))
            after += CommandsFor(set.files.at(group.fid));
    }
    const Bytes& image = set.files.at("0102");
    const unsigned dg2Commands = CommandsFor(image);
    // Guarantees that whole chunks arrive before the cut: with 7 commands, 7 / 2 - 2 leaves one
    // chunk, whereas 4 or 5 would leave none to compare.
    ASSERT_GT(dg2Commands, 6u);
    // With total 120, after 20 and 60 commands for DG2, the card goes after command 120 - 20 - 30
    // = 70. DG2 began with command 41, so 30 of its commands were answered.
    const unsigned removeAfter = total - after - dg2Commands / 2;
    // The complete read left an image and a log behind. They must go, or the checks below could
    // pass on its results; removing a file that does not exist is no error.
    fs::remove("ImageDG2.jpg");
    fs::remove("ImageDG2.bmp");
    for (const fs::path& log : LogFiles())
        fs::remove(log);

    CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string(), "--remove-after",
                           std::to_string(removeAfter)});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = RunCli(reader.ReaderName(), {"--mrz", set.key});
    EXPECT_EQ(run.exitStatus, 1) << run.out;
    const std::string out = Normalised(run.out);
    EXPECT_TRUE(Contains(out, "=> RF_Passport_ReadEF(0x0102, );\t\treturn: 0x")) << out;
    EXPECT_TRUE(Contains(out, "\nRead EF.DG2 break\nNum. 0001; Err 0001; Time:T; \n")) << out;
    // The read must not go on to SOD once the card has gone.
    EXPECT_FALSE(Contains(out, "0x011D")) << out;

    // The image as far as it arrived, zeros after.
    const std::string jpg = fs::exists("ImageDG2.jpg") ? "ImageDG2.jpg" : "ImageDG2.bmp";
    EXPECT_TRUE(Contains(out, "image: ./" + jpg + "\n")) << out;
    if (jpg == "ImageDG2.jpg") {
        const Bytes shown = FileBytes(jpg);
        const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0};
        // The picture starts at its JFIF marker inside DG2, and the shown file must be as long as
        // everything from there to the end of DG2, although part of it never arrived.
        const auto start = std::search(image.begin(), image.end(), jfif.begin(), jfif.end());
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(image.end() - start));
        // SELECT and the header read bring no chunk, hence the - 2: 30 answered commands give 28 *
        // 223 = 6244 bytes. An odd command count leaves one more answered, so this is a lower
        // bound.
        const std::size_t arrived = (dg2Commands / 2 - 2) * kChunk;
        // arrived counts from the start of the file's content, while shown begins later, at the
        // marker. Comparing only half leaves room for the bytes in between.
        EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(arrived / 2), start));
        EXPECT_EQ(shown.back(), 0);
    }
    const std::vector<fs::path> logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    const std::string file = ReadWhole(logs[0]);
    EXPECT_TRUE(Contains(file, "Read EF.DG2 break\r\n")) << file;
}

TEST(ReadE2E, ContinuousReadStopsInThePause)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "specimen missing";
    const SpecimenOnReader specimen;
    ASSERT_TRUE(specimen.reader.Ok());

    const ChildResult run =
        RunCli(specimen.reader.ReaderName(), {"--mrz", specimen.set.key, "--continuous", "--cycles", "3"});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    const std::string out = Normalised(run.out);
    // Only the first cycle is traced; each later one adds its statistics.
    EXPECT_EQ(out.substr(0, out.find("document:")),
              specimen.set.VerboseLog() + "Num. 0001; Err 0000; Time:T; \nNum. 0002; Err 0000; Time:T; \n"
                                 "Num. 0003; Err 0000; Time:T; \n");
    const std::vector<fs::path> logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(Contains(ReadWhole(logs[0]), "Num. 0003; Err 0000;"));
    // Once DG1 has been read the working log gets its final name, so the temporary one must be
    // gone.
    EXPECT_FALSE(fs::exists("Logs/PassportData.tmp"));
}

TEST(ReadE2E, HostileNameInDG1StaysInsideLogs)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "specimen missing";
    const DataSet specimen(SPECIMEN);
    CScratchDir dir;
    fs::create_directory("Logs");
    fs::create_directory("hostile");
    // Copies the elementary files only. MRZ.txt is not among them, which is why the reader below
    // is given the key through --mrz.
    for (const auto& [fid, bytes] : specimen.files)
        fs::copy_file(SPECIMEN / fid, fs::path("hostile") / fid);
    // DG1 whose document number and name climb out of the folder.
    std::string line1 = "P<UTOEVIL/../../PWN<<X";
    // Pads to the 44 characters of an MRZ line so that the second line starts where it is
    // expected.
    line1.resize(44, '<');
    const Bytes& original = specimen.files.at("0101");
    std::string line2(original.begin() + 5 + 44, original.begin() + 5 + 88);
    // Nine characters replace nine, so the line keeps its length and the fields behind the number
    // stay in place.
    line2.replace(0, 9, "../../../");
    const std::string mrz = line1 + line2;
    // 0x58 is the 88 characters of both MRZ lines, and 0x5B is 91, those 88 plus the three bytes
    // 5F 1F 58.
    Bytes dg1 = {0x61, 0x5B, 0x5F, 0x1F, 0x58};
    dg1.insert(dg1.end(), mrz.begin(), mrz.end());
    WriteWhole("hostile/0101", std::string(dg1.begin(), dg1.end()));

    CVirtualReader reader({"--card", "passport", "--data", (dir.Path() / "hostile").string(), "--mrz", specimen.key});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = RunCli(reader.ReaderName(), {"--mrz", specimen.key});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    const std::vector<fs::path> logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    // The slashes are gone from the expected name and nothing of the number is left before the
    // first space. The four dots inside the holder's name remain, and "<<" has become a single
    // space.
    EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(" EVIL\\.\\.\\.\\.PWN X [0-9]{14}\\.log")))
        << logs[0];
    // Nothing named after the holder outside Logs/, here or above.
    for (const fs::path& folder : {dir.Path(), dir.Path().parent_path(), dir.Path().parent_path().parent_path()}) {
        // Looks at direct entries only, so the log inside Logs, whose name does contain PWN, is
        // not met. Folders above the scratch directory may be unreadable, and those are skipped.
        for (const auto& entry : fs::directory_iterator(folder, fs::directory_options::skip_permission_denied))
            EXPECT_EQ(entry.path().filename().string().find("PWN"), std::string::npos) << entry.path();
    }
}

TEST(ReadE2E, UnsupportedCardCountsAsAnError)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    CVirtualReader reader({"--card", "s50"});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = RunCli(reader.ReaderName(), {"--mrz", "L898902C<369080619406236"});
    EXPECT_EQ(run.exitStatus, 1);
    // The whole output is compared: an unsupported card is reported and counted, with no
    // authentication attempted.
    EXPECT_EQ(Normalised(run.out), "Attrib: ATR\n读取流程不支持 0001\nNum. 0001; Err 0001; Time:T; \n");
}

TEST(ReadE2E, FullDiskIsReportedOnceAndTheReadGoesOn)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "specimen missing";
    const SpecimenOnReader specimen;
    ASSERT_TRUE(specimen.reader.Ok());
    // Files may grow to 512 bytes; a larger write fails as on a full disk.
    // Standard output is a pipe, which the limit does not touch.
    ChildSetup fullDisk;
    fullDisk.fileSizeLimit = 512;
    const ChildResult run = RunCli(specimen.reader.ReaderName(), {"--mrz", specimen.set.key}, fullDisk);
    // A log that cannot be written does not count as a read error, so the status stays 0.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string& out = run.out;
    const std::string report = "Log 文件写入失败!\n\n";
    const std::size_t first = out.find(report);
    ASSERT_NE(first, std::string::npos) << out;
    // Searching on from just behind the first report finds a second one anywhere later in the
    // output.
    EXPECT_EQ(out.find(report, first + 1), std::string::npos) << out;
    EXPECT_TRUE(Contains(out, "Read EF.SOD length:")) << out;
    EXPECT_TRUE(Contains(out, "Num. 0001; Err 0000;")) << out;
}

// The reader's slot without a card: the read waits, then gives up.
TEST(ReadE2E, NoCardWithinTheWaitExitsWithTwo)
{
    // No virtual reader is created here, so the test takes the reader lock itself and holds it
    // until the program has ended. This keeps other holders of the lock away from the slot while
    // it has to stay empty.
    std::shared_ptr<CReaderLock> lock = CReaderLock::Acquire();
    ASSERT_TRUE(lock->Held());
    CScratchDir dir;
    fs::create_directory("Logs");
    const ChildResult run = RunCli("Virtual PCD 00 00", {"--mrz", "L898902C<369080619406236", "--wait", "0.5"});
    lock.reset();
    EXPECT_EQ(run.exitStatus, 2) << run.out;
    // The prompt may repeat any number of times during the half second, but nothing else may be
    // printed, not even a statistics line.
    EXPECT_TRUE(std::regex_match(run.out, std::regex("(请放卡 0x[0-9A-F]{8}\n)+"))) << run.out;
}

TEST(ReadE2E, WithoutLogsFolderNothingIsRead)
{
    ASSERT_TRUE(fs::exists(SPECIMEN / "MRZ.txt")) << "specimen missing";
    const DataSet set(SPECIMEN);
    CScratchDir dir;
    // A readable card is present, so the missing folder is the only thing that can stop the run.
    CVirtualReader reader({"--card", "passport", "--data", SPECIMEN.string()});
    ASSERT_TRUE(reader.Ok());
    const ChildResult run = RunCli(reader.ReaderName(), {"--mrz", set.key});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "Log 文件创建失败!\n\n");
    // The program must report the missing folder rather than create it.
    EXPECT_FALSE(fs::exists("Logs"));
}

} // namespace
