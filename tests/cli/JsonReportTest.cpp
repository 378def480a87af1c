// The verification member of read --json, built from the run's report: each
// check in the words of its verification line, the optional checks only
// when the document had them, and only "hashes" when nothing was verified.
#include "cli/JsonReport.h"

#include "verify/VerifyReport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

VerifyReport FullReport()
{
    VerifyReport report;
    report.hashes = {{1, HashCheck::Match}, {2, HashCheck::NotInSod}};
    report.signature = SignatureCheck::Valid;
    report.chain = ChainResult::NoCsca;
    report.chipAuth = CaResult::Valid;
    report.terminalAuth = TaResult::Refused;
    report.biometrics = {{3, 1234}};
    report.activeAuth = AaResult::NotSupported;
    report.mrzKey = MrzCheck::Match;
    report.notes = {"issuer quirk: accepted"};
    return report;
}

VerifyReport FailedReport()
{
    VerifyReport report;
    report.hashes = {{1, HashCheck::Mismatch}};
    return report;
}

struct VerificationCase {
    std::optional<VerifyReport> report;
    const char* json;
};

TEST(JsonReport, VerificationFromTheReport)
{
    const VerificationCase cases[] = {
        {std::nullopt, R"({"hashes":[]})"},
        {FullReport(),
         R"({"activeAuthentication":"not supported","biometrics":[{"bytes":1234,"dataGroup":3}],)"
         R"("chain":"no CSCA","chipAuthentication":"valid","hashes":[{"dataGroup":1,"result":"match"},)"
         R"({"dataGroup":2,"result":"not in SOD"}],"mrzKey":"match","notes":["issuer quirk: accepted"],)"
         R"("signature":"valid","terminalAuthentication":"refused","verdict":"not verified"})"},
        {FailedReport(),
         R"({"activeAuthentication":"not supported","chain":"no CSCA","hashes":[{"dataGroup":1,"result":"mismatch"}],)"
         R"("mrzKey":"mismatch","signature":"invalid","verdict":"FAILED"})"},
    };
    for (const VerificationCase& c : cases) {
        nlohmann::json object = nlohmann::json::object();
        AddVerificationJson(&object, c.report);
        EXPECT_EQ(object["verification"].dump(), c.json);
    }
}

} // namespace
