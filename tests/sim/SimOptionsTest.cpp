// Command line and profile of kovalen-vreader: values, overrides, refusals.
#include "sim/Options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

int Parse(std::vector<std::string> args, VOptions* options)
{
    args.insert(args.begin(), "kovalen-vreader");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(args.size()), argv.data(), options);
}

struct BadArgs {
    std::vector<std::string> args;
};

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
};

class RefusedArguments : public ::testing::TestWithParam<BadArgs> {};

TEST_P(RefusedArguments, AreUsageErrors)
{
    VOptions options;
    EXPECT_EQ(Parse(GetParam().args, &options), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedArguments, ::testing::ValuesIn(kBad));

TEST(VreaderOptions, ValuesLandWhereTheyBelong)
{
    VOptions o;
    ASSERT_EQ(Parse({"--port=35964", "--card", "idcard", "--type-b", "--rnd-icc", "4608f91988702212",
                     "--sw", "00B0=6A82", "--sw", "FFCA01=6F00", "--announce-length", "40000@0102",
                     "--rate", "848", "--sm-errors", "protected-9000", "--chunk", "100", "--sw-at", "12=6982",
                     "--stall-ms", "2000@120"},
                    &o),
              0);
    EXPECT_EQ(o.port, 35964);
    EXPECT_EQ(o.card, CardKind::IdCard);
    EXPECT_TRUE(o.typeB);
    EXPECT_EQ(ToHex(o.rndIcc), "4608F91988702212");
    ASSERT_EQ(o.swRules.size(), 2u);
    EXPECT_EQ(ToHex(o.swRules[1].prefix), "FFCA01");
    EXPECT_EQ(o.swRules[1].sw, 0x6F00);
    EXPECT_EQ(o.announceLength, 40000);
    EXPECT_EQ(o.announceFile, 0x0102);
    EXPECT_EQ(o.rate, 848);
    EXPECT_EQ(o.smErrors, SmErrorForm::Protected9000);
    EXPECT_EQ(o.chunk, 100u);
    EXPECT_EQ(o.swAt, 12);
    EXPECT_EQ(o.swAtSw, 0x6982);
    EXPECT_EQ(o.stallMs, 2000);
    EXPECT_EQ(o.stallFrom, 120);
}

TEST(VreaderOptions, ProfileGivesDefaultsTheCommandLineOverrides)
{
    char dir[] = "/tmp/kovalen-profile-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/card.ini";
    std::ofstream(path) << "; comment\n[card]\ncard = cpu\nport = 35964\n"
                           "cpu-apdu-table = table.txt\nsw = 00B0=6A82\nempty-read\n";
    VOptions o;
    ASSERT_EQ(Parse({"--port", "35963", "--profile", path, "--sw", "0084=6985"}, &o), 0);
    EXPECT_EQ(o.card, CardKind::Cpu);
    EXPECT_EQ(o.port, 35963);                                   // command line wins
    EXPECT_EQ(o.cpuApduTable, std::string(dir) + "/table.txt"); // relative to the profile
    EXPECT_TRUE(o.emptyRead);
    EXPECT_EQ(o.swRules.size(), 2u);                            // rules add up

    std::ofstream(path) << "card = tape\n";
    VOptions bad;
    EXPECT_EQ(Parse({"--profile", path}, &bad), 2);
    std::remove(path.c_str());
    rmdir(dir);
    EXPECT_EQ(Parse({"--profile", std::string(dir) + "/missing.ini"}, &bad), 2);
}

}  // namespace
