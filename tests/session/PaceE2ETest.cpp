// Opening documents with PACE end to end: kovalen-cli against pcscd and the
// virtual reader offering PACE, with the MRZ or the CAN, the access modes,
// a BAC-only chip behind the EF.CardAccess probe, and a DG2 past 0x7FFF.
#include "tests/session/CliReadE2E.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// kovalen-cli read on the reader; ATR and times in its output made constant.
ChildResult NormalisedRun(const std::string& reader, const std::vector<std::string>& readArgs)
{
    ChildResult run = RunCli(reader, readArgs);
    run.out = Normalised(run.out);
    return run;
}

// Pairs what kovalen-cli printed with the commands the card was sent, so a test can check both
// sides of one run.
struct Read {
    ChildResult run;
    std::vector<std::string> commands;
};

// Starts a virtual passport reader on the data set, runs kovalen-cli against it and collects the
// logged commands. The lists are taken by value because the fixed options are merged into them.
Read ReadWith(const fs::path& set, std::vector<std::string> readerArgs, std::vector<std::string> cliArgs)
{
    // Drops the log of an earlier call, so the commands collected below belong to this run.
    fs::remove("exchange.log");
    readerArgs.insert(readerArgs.begin(), {"--card", "passport", "--data", set.string(), "--exchange-log", "exchange.log"});
    CVirtualReader reader(readerArgs);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(reader.Ok());
    cliArgs.insert(cliArgs.end(), {"--wait", "20"});
    Read read;
    read.run = NormalisedRun(reader.ReaderName(), cliArgs);
    read.commands = Commands("exchange.log");
    return read;
}

std::string AuthenticateLine(unsigned result)
{
    // The line takes 55 characters with a four-digit code and 59 with eight, so 80 leaves room for
    // the widest 32-bit value.
    char line[80];
    std::snprintf(line, sizeof line, "=> RF_Passport_Authenticate(cMaCode);\t\treturn: 0x%04X;\n", result);
    return line;
}

// A read with the virtual reader's options and kovalen-cli's.
struct ReadCase {
    const char* name;
    std::vector<std::string> readerArgs;
    std::vector<std::string> cliArgs;
};

class PaceE2E : public SampleSetE2E {};

} // namespace

// Takes a BAC read as the reference and expects each PACE read to print exactly the same text;
// only the exchange log may show which protocol ran.
TEST_F(PaceE2E, PaceOpensWhatBacOpensWithTheSameLog)
{
    const std::string key = Key(SPECIMEN);
    // Without a PACE option the chip is BAC-only. The ASSERT below stops the test if this
    // reference fails, since equality with a failed read would prove nothing.
    const Read bac = ReadWith(SPECIMEN, {}, {"--mrz", key});
    ASSERT_EQ(bac.run.exitStatus, 0) << bac.run.out;

    const ReadCase cases[] = {
        {"MRZ, PACE-only chip, AES-128 on brainpoolP256r1", {"--pace", "only", "--can", CAN}, {"--mrz", key}},
        {"CAN, PACE-only chip", {"--pace", "only", "--can", CAN}, {"--can", CAN}},
        {"MRZ, PACE and BAC, 3DES on P-256", {"--pace", "both", "--pace-cipher", "3des", "--pace-curve", "12"}, {"--mrz", key}},
        {"CAN, AES-256 on brainpoolP512r1", {"--pace", "only", "--can", CAN, "--pace-cipher", "aes256", "--pace-curve", "17"}, {"--can", CAN}},
        {"MRZ, AES-192 on P-384, Access=pace", {"--pace", "both", "--pace-cipher", "aes192", "--pace-curve", "15"}, {"--mrz", key, "--access", "pace"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read pace = ReadWith(SPECIMEN, c.readerArgs, c.cliArgs);
        EXPECT_EQ(pace.run.exitStatus, 0) << pace.run.out;
        // Nothing of the access shows: the log and the document are BAC's.
        EXPECT_EQ(pace.run.out, bac.run.out);
        ASSERT_FALSE(pace.commands.empty());
        // SELECT by file identifier 011C, the EF.CardAccess probe; the chip announces its PACE
        // parameters in that file, so it comes first.
        EXPECT_EQ(pace.commands[0], "00A4020C02011C");
        // 22 C1A4 is MSE:Set AT, which starts PACE; 82 is EXTERNAL AUTHENTICATE, the BAC step that
        // must be absent.
        EXPECT_TRUE(Has(pace.commands, "0022C1A4"));
        EXPECT_FALSE(Has(pace.commands, "0082"));
        EXPECT_TRUE(Has(pace.commands, "0CA4040C"));   // the application, protected
    }
}

// A continuous read opens the document with PACE in every cycle: each
// cycle starts its access from a reset card, so the chip holds no session
// of the cycle before, the EF.CardAccess probe is answered, and a
// PACE-and-BAC chip is never read with BAC.
TEST_F(PaceE2E, EveryCycleOfAContinuousReadUsesPace)
{
    const std::string key = Key(SPECIMEN);
    const ReadCase cases[] = {
        {"MRZ, PACE-only chip", {"--pace", "only", "--can", CAN}, {"--mrz", key}},
        {"CAN, PACE-only chip", {"--pace", "only", "--can", CAN}, {"--can", CAN}},
        {"MRZ, PACE and BAC", {"--pace", "both"}, {"--mrz", key}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> cliArgs = c.cliArgs;
        cliArgs.insert(cliArgs.end(), {"--continuous", "--cycles", "3"});
        const Read read = ReadWith(SPECIMEN, c.readerArgs, cliArgs);
        EXPECT_EQ(read.run.exitStatus, 0) << read.run.out;
        // The error count runs on across cycles, so 0000 in the third line covers the first two as
        // well.
        EXPECT_NE(read.run.out.find("Num. 0003; Err 0000;"), std::string::npos) << read.run.out;
        EXPECT_EQ(std::count(read.commands.begin(), read.commands.end(), "00A4020C02011C"), 3);
        // Compares only the command header, because the data behind it differs with the password
        // used. rfind with position 0 can match at the start alone.
        EXPECT_EQ(std::count_if(read.commands.begin(), read.commands.end(),
                                [](const std::string& c) { return c.rfind("0022C1A4", 0) == 0; }),
                  3);
        EXPECT_FALSE(Has(read.commands, "0082"));
        // Each cycle's probe follows a reset of the card, with no exchange between.
        const std::string log = ReadWhole("exchange.log");
        std::size_t probes = 0;
        for (std::size_t at = log.find("> 00A4020C02011C\n"); at != std::string::npos;
             at = log.find("> 00A4020C02011C\n", at + 1)) {
            ++probes;
            // rfind looks backwards from the probe: the nearest reset has to stand later than the
            // nearest answer. An answer between the two would mean the card had been used since
            // its reset. Having no answer at all is right too, as before the first probe.
            const std::size_t reset = log.rfind("# reset\n", at);
            const std::size_t answer = log.rfind("\n< ", at);
            EXPECT_TRUE(reset != std::string::npos && (answer == std::string::npos || answer < reset))
                << "probe " << probes << " without a reset before it";
        }
        // Without this count a log holding no probe would skip the loop and pass.
        EXPECT_EQ(probes, 3u);
    }
}

// The access line names what opened the document: right after the access
// step's own line, with the timing lines or with verification, and in
// every case when BAC opened it after a PACE run had failed.
TEST_F(PaceE2E, TheAccessLineNamesTheProtocol)
{
    const std::string key = Key(SPECIMEN);
    struct Case {
        const char* name;
        std::vector<std::string> readerArgs;
        std::vector<std::string> cliArgs;
        std::string line;   // empty: no access line
    } cases[] = {
        {"PACE with the CAN", {"--pace", "only", "--can", CAN}, {"--can", CAN, "--timing"},
         "access: PACE id-PACE-ECDH-GM-AES-CBC-CMAC-128 brainpoolP256r1 CAN"},
        {"PACE with the MRZ, 3DES on P-256",
         {"--pace", "both", "--pace-cipher", "3des", "--pace-curve", "12"},
         {"--mrz", key, "--timing"},
         "access: PACE id-PACE-ECDH-GM-3DES-CBC-CBC P-256 MRZ"},
        {"BAC-only chip", {}, {"--mrz", key, "--timing"}, "access: BAC (no EF.CardAccess)"},
        {"--access bac", {"--pace", "both"}, {"--mrz", key, "--access", "bac", "--timing"}, "access: BAC"},
        {"PACE refused, BAC opens: never silent", {"--pace", "both", "--sw", "0022C1A4=6A80"}, {"--mrz", key},
         "access: BAC after PACE failed: MSE:Set AT answered 6A80"},
        {"wrong CAN", {"--pace", "only", "--can", CAN}, {"--can", "654321", "--timing"},
         "access: none: PACE failed: the chip refused the terminal's token (answered 6300): wrong password"},
        {"off without timing or verification", {"--pace", "only", "--can", CAN}, {"--can", CAN}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Log files left by the case before would otherwise be searched below as well.
        for (const auto& entry : fs::directory_iterator("Logs"))
            fs::remove(entry.path());
        const Read read = ReadWith(SPECIMEN, c.readerArgs, c.cliArgs);
        const std::string& out = read.run.out;
        if (c.line.empty()) {
            EXPECT_EQ(out.find("access:"), std::string::npos) << out;
            continue;
        }
        const std::size_t authenticate = out.find("=> RF_Passport_Authenticate(cMaCode);");
        ASSERT_NE(authenticate, std::string::npos) << out;
        // The left search gives the line break before the access line, the right one the break
        // that ends the authentication line. Equal positions mean that nothing stands between the
        // two.
        EXPECT_EQ(out.find("\n" + c.line + "\n"), out.find('\n', authenticate)) << out;
        EXPECT_EQ(out.find("access:"), out.rfind("access:")) << "one line: " << out;
        std::string logged;
        for (const auto& entry : fs::directory_iterator("Logs"))
            logged += ReadWhole(entry.path());
        EXPECT_NE(logged.find(c.line + "\r\n"), std::string::npos) << logged;
    }
}

// Each refusal ends the run with exit status 1 and its own code: 0x1203 where PACE fails or is not
// offered, 0x6D00 where BAC is tried on a PACE-only chip.
TEST_F(PaceE2E, RefusedAccessGivesItsCode)
{
    const std::string key = Key(SPECIMEN);
    struct Case {
        const char* name;
        std::vector<std::string> readerArgs;
        std::vector<std::string> cliArgs;
        const char* config;   // config.ini, or null for none
        unsigned result;
        // Whether EXTERNAL AUTHENTICATE is expected in the exchange log. A wrong CAN must not lead
        // to BAC even where the chip offers it.
        bool bacTried;
    } cases[] = {
        {"wrong CAN", {"--pace", "only", "--can", CAN}, {"--can", "654321"}, nullptr, 0x1203, false},
        {"wrong CAN, PACE and BAC: no fallback", {"--pace", "both", "--can", CAN}, {"--can", "654321"}, nullptr, 0x1203, false},
        {"Access=bac on a PACE-only chip", {"--pace", "only"}, {"--mrz", key}, "[Passport]\r\nAccess=bac\r\n", 0x6D00, true},
        {"--access bac on a PACE-only chip", {"--pace", "only"}, {"--mrz", key, "--access", "bac"}, "[Passport]\r\nAccess=auto\r\n", 0x6D00, true},
        {"Access=pace on a BAC-only chip", {}, {"--mrz", key}, "[Passport]\r\nAccess=pace\r\n", 0x1203, false},
        {"a CAN for a BAC-only chip", {}, {"--can", CAN}, nullptr, 0x1203, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A config.ini from the case before would change the access mode of this one.
        fs::remove("config.ini");
        if (c.config != nullptr)
            WriteWhole("config.ini", c.config);
        const Read read = ReadWith(SPECIMEN, c.readerArgs, c.cliArgs);
        EXPECT_EQ(read.run.exitStatus, 1) << read.run.out;
        // The whole output is compared, so a line from a later reading step fails the case too.
        EXPECT_EQ(read.run.out, "Attrib: ATR\n" + AuthenticateLine(c.result) + "Num. 0001; Err 0001; Time:T; \n");
        EXPECT_EQ(Has(read.commands, "0082"), c.bacTried);
        // 0C is the class byte of secure messaging: after a refused access no protected command
        // may go out.
        EXPECT_FALSE(Has(read.commands, "0C"));
    }
    fs::remove("config.ini");
}

TEST_F(PaceE2E, BacOnlyChipSeesTheProbeThenTodaysExchanges)
{
    const std::string key = Key(SPECIMEN);
    const Read today = ReadWith(SPECIMEN, {}, {"--mrz", key, "--access", "bac"});
    // This read has to come second, because exchange.log is searched below and has to hold the run
    // with the probe.
    const Read probed = ReadWith(SPECIMEN, {}, {"--mrz", key});
    ASSERT_EQ(today.run.exitStatus, 0);
    ASSERT_EQ(probed.run.exitStatus, 0);
    EXPECT_EQ(probed.run.out, today.run.out);
    ASSERT_EQ(probed.commands.size(), today.commands.size() + 1);
    EXPECT_EQ(probed.commands[0], "00A4020C02011C");
    EXPECT_TRUE(ReadWhole("exchange.log").find("> 00A4020C02011C\n< 6A82\n") != std::string::npos);
    const std::vector<std::string> rest(probed.commands.begin() + 1, probed.commands.end());
    // BAC uses fresh random numbers in each run, so protected commands cannot be compared byte for
    // byte; the plain SELECT at the start can.
    EXPECT_EQ(Shapes(rest), Shapes(today.commands));
    EXPECT_EQ(rest[0], today.commands[0]);   // SELECT of the application
}

TEST_F(PaceE2E, LargeFaceIsReadWholePastOffset7FFF)
{
    const std::string key = Key(LARGE);
    const std::string dg2 = ReadWhole(LARGE / "0102");
    // 40 * 1024 is 40960, above 0x7FFF (32767), so reading this file whole needs offsets past that
    // limit.
    ASSERT_GE(dg2.size(), 40u * 1024);
    const std::size_t jfif = dg2.find(std::string("\xFF\xD8\xFF\xE0", 4));
    ASSERT_NE(jfif, std::string::npos);
    const ReadCase cases[] = {
        {"BAC, 3DES secure messaging", {}, {"--mrz", key}},
        {"PACE, AES-128", {"--pace", "only", "--can", CAN}, {"--can", CAN}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("ImageDG2.jpg");
        const Read read = ReadWith(LARGE, c.readerArgs, c.cliArgs);
        EXPECT_EQ(read.run.exitStatus, 0) << read.run.out;
        EXPECT_NE(read.run.out.find("Read EF.DG2 length:" + std::to_string(dg2.size()) + "\n"), std::string::npos)
            << read.run.out;
        EXPECT_NE(read.run.out.find("image: ./ImageDG2.jpg\n"), std::string::npos);
        // The face shown is the whole JPEG of the data group.
        ASSERT_TRUE(fs::exists("ImageDG2.jpg"));
        // The JPEG runs to the end of the data group, so the tail from its marker is the full
        // picture. EXPECT_TRUE keeps the binary data out of a failure message.
        EXPECT_TRUE(ReadWhole("ImageDG2.jpg") == dg2.substr(jfif));
        // INS B1 carries the offset in its data field. B0 has just 15 bits for it in P1-P2,
        // because the top bit of P1 marks a short file identifier, so it cannot go past 0x7FFF.
        EXPECT_TRUE(Has(read.commands, "0CB10000"));
    }
}
