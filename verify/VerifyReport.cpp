#include "verify/VerifyReport.h"

namespace {

const char* HashText(HashCheck check)
{
    switch (check) {
    case HashCheck::Match: return "match";
    case HashCheck::Mismatch: return "mismatch";
    default: return "not in SOD";
    }
}

const char* ChainText(ChainResult chain)
{
    switch (chain) {
    case ChainResult::Valid: return "valid";
    case ChainResult::Invalid: return "invalid";
    default: return "no CSCA";
    }
}

const char* AaText(AaResult aa)
{
    switch (aa) {
    case AaResult::Valid: return "valid";
    case AaResult::Invalid: return "invalid";
    default: return "not supported";
    }
}

const char* VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Genuine: return "genuine";
    case Verdict::NotVerified: return "not verified";
    default: return "FAILED";
    }
}

} // namespace

Verdict VerdictOf(const VerifyReport& report)
{
    bool allListed = true;
    for (const auto& [number, check] : report.hashes) {
        if (check == HashCheck::Mismatch)
            return Verdict::Failed;
        allListed = allListed && check == HashCheck::Match;
    }
    if (!report.signatureValid || report.chain == ChainResult::Invalid ||
        report.activeAuth == AaResult::Invalid || !report.mrzKeyMatch)
        return Verdict::Failed;
    return allListed && report.chain == ChainResult::Valid ? Verdict::Genuine : Verdict::NotVerified;
}

std::vector<std::string> VerifyReportLines(const VerifyReport& report)
{
    std::vector<std::string> lines;
    for (const auto& [number, check] : report.hashes)
        lines.push_back("hash DG" + std::to_string(number) + ": " + HashText(check));
    lines.push_back(std::string("signature: ") + (report.signatureValid ? "valid" : "invalid"));
    lines.push_back(std::string("chain: ") + ChainText(report.chain));
    lines.push_back(std::string("active authentication: ") + AaText(report.activeAuth));
    lines.push_back(std::string("mrz key: ") + (report.mrzKeyMatch ? "match" : "mismatch"));
    lines.push_back(std::string("verdict: ") + VerdictText(VerdictOf(report)));
    return lines;
}
