// The MRZ-key check on DG1 and the verdict over the checks.
#include "verify/MrzKeyCheck.h"
#include "verify/VerifyReport.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds an EF.DG1 by hand: the MRZ goes into tag 5F1F, and that into tag 61. Both lengths are
// written as one byte in the short form, which holds up to 127, so the MRZ can have at most 124
// characters. For the 88 characters of a TD3 zone the inner length is 0x58 and the outer one 0x5B,
// as tag and length of the inner object add three bytes.
Bytes Dg1(const std::string& mrz)
{
    Bytes value = {0x5F, 0x1F, std::uint8_t(mrz.size())};
    value.insert(value.end(), mrz.begin(), mrz.end());
    Bytes file = {0x61, std::uint8_t(value.size())};
    file.insert(file.end(), value.begin(), value.end());
    return file;
}

// The key is document number, birth date and expiry date, each followed by its check digit, so 10
// + 7 + 7 = 24 characters. From the second TD3 line that takes L898902C36, 7408122 and 1204159,
// and skips the nationality and the sex between them.
TEST(MrzKeyCheck, KeyFromEachMrzForm)
{
    const std::string td3 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"
                            "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
    // Here the number stands in the first line and the dates in the second, so the key joins
    // pieces of two lines.
    const std::string td1 = "I<UTOD231458907<<<<<<<<<<<<<<<"
                            "7408122F1204159UTO<<<<<<<<<<<6"
                            "ERIKSSON<<ANNA<MARIA<<<<<<<<<<";
    // Two lines of 36 characters, with number and dates in the second as in TD3. The personal data
    // equals the TD1 sample's, so both forms must give the same key.
    const std::string td2 = "I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<"
                            "D231458907UTO7408122F1204159<<<<<<<6";
    const struct {
        const char* name;
        std::string mrz;
        // Empty when no key can be taken. The last row cuts the TD3 zone to 80 characters, which
        // fits none of the three forms (88, 90 or 72), although number and dates are still there.
        std::string key;
    } cases[] = {
        {"TD3", td3, "L898902C3674081221204159"},
        {"TD1", td1, "D23145890774081221204159"},
        {"TD2", td2, "D23145890774081221204159"},
        {"other length", td3.substr(0, 80), ""},
    };
    for (const auto& c : cases) {
        const Bytes dg1 = Dg1(c.mrz);
        EXPECT_EQ(MrzKeyFromDg1(dg1.data(), dg1.size()), c.key) << c.name;
    }
    const Bytes dg1 = Dg1(td3);
    EXPECT_TRUE(MrzKeyMatches(dg1.data(), dg1.size(), "L898902C3674081221204159"));
    EXPECT_FALSE(MrzKeyMatches(dg1.data(), dg1.size(), "L898902C3674081221204158"));   // expiry check digit
    // An empty key must not count as a match, even against a readable DG1.
    EXPECT_FALSE(MrzKeyMatches(dg1.data(), dg1.size(), ""));
    // Both lengths lie: the outer one promises five bytes where three follow, and the inner one
    // promises 0x58 = 88 characters, just the TD3 size, where there are none. The check has to
    // refuse this without reading on.
    const Bytes broken = {0x61, 0x05, 0x5F, 0x1F, 0x58};
    EXPECT_FALSE(MrzKeyMatches(broken.data(), broken.size(), "L898902C3674081221204159"));
}

// The baseline that the tests below change. Fields not set here keep their defaults, so the "all
// valid" row also proves that those defaults do not spoil a genuine verdict.
VerifyReport AllGood()
{
    VerifyReport report;
    // The order matters to the rows of the verdict table, which reach DG1 as hashes[0] and DG2 as
    // hashes[1].
    report.hashes = {{1, HashCheck::Match}, {2, HashCheck::Match}};
    report.signature = SignatureCheck::Valid;
    report.chain = ChainResult::Valid;
    report.activeAuth = AaResult::Valid;
    report.mrzKey = MrzCheck::Match;
    return report;
}

// The rows fix the precedence of the verdicts: a check that disproves the document gives Failed,
// even when other checks could not be made; a missing proof gives NotVerified; and some absences,
// such as active authentication the chip does not support, still leave it Genuine.
TEST(VerifyReport, Verdicts)
{
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(VerifyReport*);
        Verdict verdict;
    } cases[] = {
        {"all valid", [](VerifyReport*) {}, Verdict::Genuine},
        {"no active authentication", [](VerifyReport* r) { r->activeAuth = AaResult::NotSupported; }, Verdict::Genuine},
        {"no CSCA", [](VerifyReport* r) { r->chain = ChainResult::NoCsca; }, Verdict::NotVerified},
        {"a data group not in the SOD", [](VerifyReport* r) { r->hashes[1].second = HashCheck::NotInSod; },
         Verdict::NotVerified},
        {"hash mismatch", [](VerifyReport* r) { r->hashes[0].second = HashCheck::Mismatch; }, Verdict::Failed},
        {"signature invalid", [](VerifyReport* r) { r->signature = SignatureCheck::Invalid; }, Verdict::Failed},
        {"chain invalid", [](VerifyReport* r) { r->chain = ChainResult::Invalid; }, Verdict::Failed},
        {"clone", [](VerifyReport* r) { r->activeAuth = AaResult::Invalid; }, Verdict::Failed},
        {"opened with a CAN: the MRZ key not checked", [](VerifyReport* r) { r->mrzKey = MrzCheck::NotChecked; },
         Verdict::Genuine},
        {"a broken read", [](VerifyReport* r) { r->complete = false; }, Verdict::NotVerified},
        {"a broken read before EF.SOD",
         [](VerifyReport* r) {
             // DG2 stays a match while the rest is unknown: unchecked parts are no evidence
             // against the document, so this is not Failed.
             r->complete = false;
             r->hashes[0].second = HashCheck::NotChecked;
             r->signature = SignatureCheck::NotChecked;
             r->chain = ChainResult::NotChecked;
             r->activeAuth = AaResult::NotChecked;
         },
         Verdict::NotVerified},
        {"a broken read with a mismatch before the break",
         [](VerifyReport* r) {
             // The incomplete read alone would give NotVerified; the mismatch outweighs it.
             r->complete = false;
             r->hashes[0].second = HashCheck::Mismatch;
         },
         Verdict::Failed},
        {"the chip's answer to INTERNAL AUTHENTICATE lost", [](VerifyReport* r) { r->activeAuth = AaResult::NotChecked; },
         Verdict::NotVerified},
        {"MRZ mismatch without CSCA",
         [](VerifyReport* r) {
             // The missing CSCA alone would give NotVerified, so this row shows that the key
             // mismatch decides.
             r->mrzKey = MrzCheck::Mismatch;
             r->chain = ChainResult::NoCsca;
         },
         Verdict::Failed},
        {"chip authentication passed", [](VerifyReport* r) { r->chipAuth = CaResult::Valid; }, Verdict::Genuine},
        {"chip authentication failed: a clone", [](VerifyReport* r) { r->chipAuth = CaResult::Invalid; },
         Verdict::Failed},
        {"chip authentication offered, not runnable here",
         [](VerifyReport* r) { r->chipAuth = CaResult::NotSupported; }, Verdict::NotVerified},
        {"the chip's answer to chip authentication lost", [](VerifyReport* r) { r->chipAuth = CaResult::NotChecked; },
         Verdict::NotVerified},
        {"the terminal refused: the document is not in question",
         [](VerifyReport* r) {
             r->chipAuth = CaResult::Valid;
             r->terminalAuth = TaResult::Refused;
         },
         Verdict::Genuine},
    };
    for (const auto& c : cases) {
        // A fresh report for each row, so that one row's change cannot leak into the next.
        VerifyReport report = AllGood();
        c.change(&report);
        EXPECT_EQ(VerdictOf(report), c.verdict) << c.name;
    }
}

TEST(VerifyReport, Lines)
{
    VerifyReport report = AllGood();
    // Three outcomes in one list. The mismatch of DG11 is what makes the verdict FAILED; the
    // missing CSCA and DG15 would only leave it not verified.
    report.hashes = {{1, HashCheck::Match}, {11, HashCheck::Mismatch}, {15, HashCheck::NotInSod}};
    report.chain = ChainResult::NoCsca;
    report.activeAuth = AaResult::NotSupported;
    // The whole list is compared, so a line that is added, lost or moved fails the test as well.
    const std::vector<std::string> expected = {
        "hash DG1: match",  "hash DG11: mismatch", "hash DG15: not in SOD", "signature: valid",
        "chain: no CSCA",   "active authentication: not supported",     "mrz key: match",
        "verdict: FAILED",
    };
    EXPECT_EQ(VerifyReportLines(report), expected);

    VerifyReport notChecked = AllGood();
    notChecked.complete = false;
    notChecked.hashes = {{1, HashCheck::NotChecked}};
    notChecked.signature = SignatureCheck::NotChecked;
    notChecked.chain = ChainResult::NotChecked;
    notChecked.activeAuth = AaResult::NotChecked;
    notChecked.mrzKey = MrzCheck::NotChecked;
    // Notes come after the verdict, in the order they were added.
    notChecked.notes = {"one", "two"};
    const std::vector<std::string> lines = {
        "hash DG1: not checked", "signature: not checked", "chain: not checked",
        "active authentication: not checked", "mrz key: not checked", "verdict: not verified",
        "note: one", "note: two",
    };
    EXPECT_EQ(VerifyReportLines(notChecked), lines);
}

// Chip and terminal authentication sit before active authentication, and
// only when the document offers them.
TEST(VerifyReport, EacLines)
{
    VerifyReport report = AllGood();
    report.hashes = {{1, HashCheck::Match}};
    report.activeAuth = AaResult::NotSupported;
    report.chipAuth = CaResult::Valid;
    report.terminalAuth = TaResult::Valid;
    // Pairs of data group number and size in bytes: {3, 1234} becomes "EF.DG3 1234 bytes", placed
    // right after the terminal authentication line.
    report.biometrics = {{3, 1234}, {4, 77}};
    const std::vector<std::string> expected = {
        "hash DG1: match", "signature: valid", "chain: valid", "chip authentication: valid",
        "terminal authentication: valid", "EF.DG3 1234 bytes", "EF.DG4 77 bytes",
        "active authentication: not supported", "mrz key: match", "verdict: genuine",
    };
    EXPECT_EQ(VerifyReportLines(report), expected);
    const struct {
        CaResult ca;
        TaResult ta;
        const char* caLine;   // "": none
        const char* taLine;
    } cases[] = {
        {CaResult::Invalid, TaResult::NotChecked, "chip authentication: invalid", "terminal authentication: not checked"},
        {CaResult::NotSupported, TaResult::NotConfigured, "chip authentication: not supported",
         "terminal authentication: not configured"},
        {CaResult::NotOffered, TaResult::NotAsked, "", ""},
        {CaResult::Valid, TaResult::Refused, "chip authentication: valid", "terminal authentication: refused"},
    };
    for (const auto& c : cases) {
        VerifyReport other = AllGood();
        other.chipAuth = c.ca;
        other.terminalAuth = c.ta;
        const std::vector<std::string> lines = VerifyReportLines(other);
        // Returns the first line that begins with the prefix. rfind with position 0 can match at
        // the start alone, so a prefix in the middle of a line does not count.
        const auto find = [&lines](const std::string& prefix) {
            for (const std::string& line : lines)
                if (line.rfind(prefix, 0) == 0)
                    return line;
            // No such line. This equals the "" of the table, which is how the row with NotOffered
            // and NotAsked checks that both lines are absent.
            return std::string();
        };
        EXPECT_EQ(find("chip authentication: "), c.caLine);
        EXPECT_EQ(find("terminal authentication: "), c.taLine);
    }
}

} // namespace
