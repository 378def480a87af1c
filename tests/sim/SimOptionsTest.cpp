// Command line and profile of kovalen-vreader: values, overrides, refusals.
#include "sim/Options.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Feeds argument lists and profile files to the virtual reader's parser, then checks the return
// code, 0 for accepted and 2 for refused, and the options it filled in. Parse turns a list of
// strings into an argv for the table-driven suites and the single tests alike. Refused rows check
// only the code, while accepted rows carry a predicate over the options. Profile tests first write
// their text into a scratch folder and pass its path. The last suite leaves the parser aside and
// derives the sample data folder from an executable's path.
int Parse(std::vector<std::string> args, VOptions* options)
{
    // The name goes in before the pointers below are taken, because an insertion may move the
    // strings. The list is a by-value copy, so the tables stay unchanged.
    args.insert(args.begin(), "kovalen-vreader");
    std::vector<char*> argv;
    // The pointers lead into the local list and die with it on return.
    for (auto& a : args)
        argv.push_back(a.data());
    // As in main, a null ends the array but is not counted: for {"--port"} the count is 2 and the
    // array has three entries.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(args.size()), argv.data(), options);
}

// One row is a whole command line without the program name.
struct BadArgs {
    std::vector<std::string> args;
};

// Several rows fail by a small margin: the nonce has 17 bytes, one more than a 16-byte block, and
// 261345 has a month 13. In the row with two rules behind a single --sw, the second is a stray
// word, since an option takes one value. Leading zeros are refused for --rate (0106), though kGood
// accepts them for --port and --chunk.
const BadArgs kBad[] = {
    {{"--port", "0"}},
    {{"--port", "99999"}},
    {{"--port", "12x"}},
    {{"--card", "mifare"}},
    {{"--mrz", "TOO-SHORT"}},
    {{"--rnd-icc", "0102"}},
    {{"--k-icc", "ZZ"}},
    {{"--sysparams", "00010203040506"}},
    {{"--chunk", "511"}},
    {{"--chunk", "0"}},
    {{"--sw", "00B0"}},
    {{"--sw", "=6A82"}},
    {{"--sw", "00B0=6A"}},
    {{"--sw-at", "0=6A82"}},
    {{"--sw-at", "3"}},
    {{"--sw-at", "3=6A"}},
    {{"--rate", "100"}},
    {{"--stall-ms", "-5"}},
    {{"--stall-ms", "100@0"}},
    {{"--sm-errors", "loud"}},
    {{"--cpu-auth-alg", "aes"}},
    {{"--announce-length", "-1"}},
    {{"--announce-length", "100@01"}},
    {{"--nonsense"}},
    {{"stray"}},
    {{"--port"}},
    // Numbers are decimal, names are names, bytes are counted.
    {{"--port", "0x10"}},
    {{"--card", "2"}},
    {{"--pace", "1"}},
    {{"--rate", "0106"}},
    {{"--pace-nonce", "00112233445566778899AABBCCDDEEFF00"}},
    {{"--can", "12a"}},
    {{"--type-b=maybe"}},
    {{"--sw", "00B0=6A82", "0084=6985"}},
    {{"--profile"}},
    // Domain parameters 3 to 7 name nothing; mappings and dates by their forms.
    {{"--pace-curve", "5"}},
    {{"--pace-curve", "19"}},
    {{"--pace-mapping", "xm"}},
    {{"--eac-date", "261345"}},
    {{"--eac-date", "2612"}},
    // The test card's and the operator's options.
    {{"--applet-version", "3"}},
    {{"--slow-card", "0"}},
    {{"--lift-after-repeats", "1"}},
    {{"--next-card", "robot"}},
    {{"--rate", "fast"}},
};

class RefusedArguments : public ::testing::TestWithParam<BadArgs> {};

// Tests are numbered by row from 0, so /2 is the port "12x"; a row added in the middle renumbers
// those after it.
TEST_P(RefusedArguments, AreUsageErrors)
{
    VOptions options;
    EXPECT_EQ(Parse(GetParam().args, &options), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedArguments, ::testing::ValuesIn(kBad));

TEST(VreaderOptions, ValuesLandWhereTheyBelong)
{
    VOptions o;
    // Mixes --port=value with separate values, and puts the bare flag --type-b before another
    // option, which it must not swallow as its value. A refusal stops the test here, as the fields
    // would mean nothing.
    ASSERT_EQ(Parse({"--port=35964", "--card", "idcard", "--type-b", "--rnd-icc", "4608f91988702212",
                     "--sw", "00B0=6A82", "--sw", "FFCA01=6F00", "--announce-length", "40000@0102",
                     "--rate", "848", "--sm-errors", "protected-9000", "--chunk", "100", "--sw-at", "12=6982",
                     "--stall-ms", "2000@120"},
                    &o),
              0);
    EXPECT_EQ(o.port, 35964);
    EXPECT_EQ(o.card, CardKind::IdCard);
    EXPECT_TRUE(o.typeB);
    // The digits were given in lower case; ToHex writes upper case, so this compares bytes and not
    // spelling.
    EXPECT_EQ(ToHex(o.rndIcc), "4608F91988702212");
    // Must stop the test on a mismatch, since swRules[1] is indexed next.
    ASSERT_EQ(o.swRules.size(), 2u);
    EXPECT_EQ(ToHex(o.swRules[1].prefix), "FFCA01");
    EXPECT_EQ(o.swRules[1].sw, 0x6F00);
    // The two sides of the @ differ in base: 40000 is decimal, while the file 0102 is hex, that is
    // 258.
    EXPECT_EQ(o.announceLength, 40000);
    EXPECT_EQ(o.announceFile, 0x0102);
    EXPECT_EQ(o.rate, 848);
    EXPECT_EQ(o.smErrors, SmErrorForm::Protected9000);
    EXPECT_EQ(o.chunk, 100u);
    // Here too the position is decimal and the status word hex: 12=6982 gives 12 and 0x6982.
    EXPECT_EQ(o.swAt, 12);
    EXPECT_EQ(o.swAtSw, 0x6982);
    EXPECT_EQ(o.stallMs, 2000);
    EXPECT_EQ(o.stallFrom, 120);
}

TEST(VreaderOptions, TheExtendedAccessControlOptions)
{
    VOptions o;
    ASSERT_EQ(Parse({"--pace", "only", "--pace-curve", "02", "--pace-mapping", "im", "--ca-key", "/k.pem", "--ca-clone",
                     "--eac-cvca", "/c.cvcert", "--eac-date", "261215"},
                    &o),
              0);
    // "02" is read as a number, so the leading zero does no harm.
    EXPECT_EQ(o.pace.curve, 2);
    EXPECT_EQ(o.pace.mapping, PaceMappingKind::Integrated);
    EXPECT_EQ(o.caKey, "/k.pem");
    EXPECT_TRUE(o.caClone);
    EXPECT_EQ(o.eacCvca, "/c.cvcert");
    EXPECT_EQ(o.eacDate, "261215");
    // Without them, nothing of it is on.
    VOptions plain;
    // An empty list still passes the program name, so the count is 1 and the defaults are what
    // remains.
    ASSERT_EQ(Parse({}, &plain), 0);
    EXPECT_EQ(plain.pace.mapping, PaceMappingKind::Generic);
    EXPECT_TRUE(plain.caKey.empty() && plain.eacCvca.empty() && !plain.caClone);
}

struct GoodArgs {
    std::vector<std::string> args;
    // A predicate lets one row check several fields at once; a failure tells only the row, not the
    // field.
    std::function<bool(const VOptions&)> holds;
};

// A repeated single value is replaced by the later one (port 1, then 2), whereas --sw rules pile
// up in order even for the same prefix. "035964" and "08" must be read as decimal, as neither is a
// valid octal number. Without an @ part, the announced file is -1 and the stall starts at 1.
// Relative paths from the command line stay as typed, unlike those in a profile.
const GoodArgs kGood[] = {
    {{"--port", "1", "--port", "2"}, [](const VOptions& o) { return o.port == 2; }},
    {{"--port", "035964", "--chunk", "08"}, [](const VOptions& o) { return o.port == 35964 && o.chunk == 8; }},
    {{"--type-b", "--empty-read=no", "--aa-clone=yes"},
     [](const VOptions& o) { return o.typeB && !o.emptyRead && o.aaClone; }},
    {{"--data", "rel/set", "--idcard", "rel/card.bin"},
     [](const VOptions& o) { return o.dataDir == "rel/set" && o.idcardFile == "rel/card.bin"; }},
    {{"--pace", "only", "--pace-cipher", "3des", "--pace-nonce", "00112233", "--can", "123456"},
     [](const VOptions& o) {
         return o.pace.mode == PaceMode::Only && o.pace.cipher == PaceCipherKind::Tdes &&
                ToHex(o.pace.nonce) == "00112233" && o.pace.can == "123456";
     }},
    {{"--sw", "00B0=6A82", "--sw", "00B0=6982"},
     [](const VOptions& o) { return o.swRules.size() == 2 && o.swRules[0].sw == 0x6A82 && o.swRules[1].sw == 0x6982; }},
    {{"--announce-length", "100", "--stall-ms", "5"},
     [](const VOptions& o) { return o.announceLength == 100 && o.announceFile == -1 && o.stallFrom == 1; }},
    {{"--card", "pcsc-test", "--applet-version", "1", "--short-only", "--slow-card", "20"},
     [](const VOptions& o) {
         return o.card == CardKind::PcscTest && o.pcscTest.appletVersion == 1 && o.pcscTest.shortOnly &&
                o.pcscTest.slowUsPerByte == 20;
     }},
    {{"--lift-after-repeats", "20", "--next-card", "passport", "--rate", "speed"},
     [](const VOptions& o) {
         // nextCard has a value even when no next card was asked for, so hasNextCard is what
         // tells; the last row checks that it stays false. "speed" is stored as a special value in
         // the same field as the numeric rates.
         return o.liftAfterRepeats == 20 && o.hasNextCard && o.nextCard == CardKind::Passport &&
                o.rate == kRateFromSpeed;
     }},
    {{"--rate", "212"}, [](const VOptions& o) { return o.rate == 212 && !o.hasNextCard; }},
};

class AcceptedArguments : public ::testing::TestWithParam<GoodArgs> {};

TEST_P(AcceptedArguments, StoreTheirValues)
{
    VOptions options;
    // Stops before the predicate, which would otherwise judge options from a refused line.
    ASSERT_EQ(Parse(GetParam().args, &options), 0);
    EXPECT_TRUE(GetParam().holds(options));
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedArguments, ::testing::ValuesIn(kGood));

// A profile written into the folder; its path.
std::string WriteProfile(const CTempDir& dir, const std::string& name, const std::string& text)
{
    WriteWhole(dir.Path() / name, text);
    return dir.File(name);
}

struct ProfileCase {
    std::string text;
    bool accepted;
    // Left empty by nullptr in the refused rows, where there is nothing to check.
    std::function<bool(const VOptions&)> holds;
};

// A profile line is an option without its dashes. Blanks and quotes inside a value are kept and
// trailing blanks dropped; "host =" gives an empty value, but a bare "port" is refused because
// only flags may stand alone. The key path is searched for its ending, since the scratch folder in
// front of it is not known to the table.
const ProfileCase kProfiles[] = {
    {"type-b\nempty-read = no\naa-clone = yes\n",
     true, [](const VOptions& o) { return o.typeB && !o.emptyRead && o.aaClone; }},
    {"reader-desc = My  \"reader\"  here  \n", true,
     [](const VOptions& o) { return o.readerDesc == "My  \"reader\"  here"; }},
    {"  # indented comment\nhost =\nport=35964\n", true,
     [](const VOptions& o) { return o.host.empty() && o.port == 35964; }},
    {"data = /abs/set\naa-key = keys/aa.pem\n", true,
     [](const VOptions& o) { return o.dataDir == "/abs/set" && o.aaKey.find("/keys/aa.pem") != std::string::npos; }},
    {"profile = other.ini\n", false, nullptr},
    {"nonsense = 1\n", false, nullptr},
    {"type-b = maybe\n", false, nullptr},
    {"= 5\n", false, nullptr},
    {"port\n", false, nullptr},
    {"port = 0x10\n", false, nullptr},
};

class ProfileLines : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileLines, AreReadAsTheirOptions)
{
    CTempDir dir;
    const std::string path = WriteProfile(dir, "case.ini", GetParam().text);
    VOptions o;
    ASSERT_EQ(Parse({"--profile", path}, &o), GetParam().accepted ? 0 : 2);
    // Calling an empty std::function throws, so the refused rows have to be skipped here.
    if (GetParam().holds) {
        EXPECT_TRUE(GetParam().holds(o));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileLines, ::testing::ValuesIn(kProfiles));

TEST(VreaderOptions, LaterProfilesOverrideEarlierOnesAndRulesKeepTheirOrder)
{
    CTempDir dir;
    const std::string first = WriteProfile(dir, "first.ini", "port = 1\nsw = 00B0=6A82\n");
    const std::string second = WriteProfile(dir, "second.ini", "port = 2\nsw = 0084=6985\n");
    VOptions o;
    // The --sw rule stands before both profiles yet must end up behind theirs: the source decides
    // the order, not the position. The profiles are given once with a space and once with an
    // equals sign, and the second one's port replaces the first one's.
    ASSERT_EQ(Parse({"--sw", "00A4=6A82", "--profile", first, "--profile=" + second}, &o), 0);
    EXPECT_EQ(o.port, 2);
    ASSERT_EQ(o.swRules.size(), 3u);
    EXPECT_EQ(ToHex(o.swRules[0].prefix), "00B0");
    EXPECT_EQ(ToHex(o.swRules[1].prefix), "0084");
    EXPECT_EQ(ToHex(o.swRules[2].prefix), "00A4");   // the command line's come last
}

TEST(VreaderOptions, ProfileGivesDefaultsTheCommandLineOverrides)
{
    CTempDir dir;
    const std::string path = WriteProfile(dir, "card.ini",
                                          "; comment\n[card]\ncard = cpu\nport = 35964\n"
                                          "cpu-apdu-table = table.txt\nsw = 00B0=6A82\nempty-read\n");
    VOptions o;
    // --port comes before --profile on purpose: if settings were applied simply from left to
    // right, the profile's 35964 would win.
    ASSERT_EQ(Parse({"--port", "35963", "--profile", path, "--sw", "0084=6985"}, &o), 0);
    EXPECT_EQ(o.card, CardKind::Cpu);
    EXPECT_EQ(o.port, 35963);                                   // command line wins
    EXPECT_EQ(o.cpuApduTable, dir.File("table.txt"));           // relative to the profile
    EXPECT_TRUE(o.emptyRead);
    EXPECT_EQ(o.swRules.size(), 2u);                            // rules add up

    // The same path now holds an unknown card name, so the refusal comes from the value and not
    // from a file that cannot be found; that case follows with missing.ini.
    WriteWhole(path, "card = tape\n");
    VOptions bad;
    EXPECT_EQ(Parse({"--profile", path}, &bad), 2);
    EXPECT_EQ(Parse({"--profile", dir.File("missing.ini")}, &bad), 2);
}

// Where the sample data is looked for: data/ beside the executable (the
// build tree) first, then the installed data folder reached from the
// executable's own folder.
struct DataDirCase {
    std::vector<std::string> folders;   // made below a fresh prefix
    std::string expected;               // relative to the prefix
};

// The macro is joined to "bin/" by the compiler, so it has to be a string literal. With both
// folders present the one beside the executable wins; with none, that same path is still returned
// although it does not exist.
const DataDirCase kDataDirs[] = {
    {{"bin/data"}, "bin/data"},
    {{"bin/" KOVALEN_INSTALLED_DATA_DIR}, "bin/" KOVALEN_INSTALLED_DATA_DIR},
    {{"bin/data", "bin/" KOVALEN_INSTALLED_DATA_DIR}, "bin/data"},
    {{}, "bin/data"},
};

class SampleData : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(SampleData, IsFoundBesideTheExecutableOrWhereItIsInstalled)
{
    CTempDir prefix;
    // Made for every row, as the last one lists no folders. The executable itself is never
    // created; only its path is used.
    std::filesystem::create_directories(prefix.Path() / "bin");
    for (const std::string& folder : GetParam().folders)
        std::filesystem::create_directories(prefix.Path() / folder);
    // Paths are compared as spelled, so a result naming the same folder in another way would fail.
    EXPECT_EQ(SampleDataDirOf(prefix.File("bin/kovalen-vreader")), prefix.File(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SampleData, ::testing::ValuesIn(kDataDirs));

}  // namespace
