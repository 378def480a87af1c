/*
 * Turns the results gathered in a VerifyReport into one verdict and into labelled lines of text.
 * VerdictOf first looks for evidence against the document, then for anything missing that keeps it
 * from being genuine. VerifyReportLines words the fields through the text functions and calls
 * VerdictOf itself, so the printed verdict follows from the same fields as the lines above it.
 * Nothing here changes the report or keeps state.
 */
#include "verify/VerifyReport.h"

const char* HashCheckText(HashCheck check)
{
    switch (check) {
    case HashCheck::Match: return "match";
    case HashCheck::Mismatch: return "mismatch";
    case HashCheck::NotChecked: return "not checked";
    // Covers NotInSod. The default label, here and in the functions below, also gives a value
    // outside the enumeration a text.
    default: return "not in SOD";
    }
}

const char* SignatureCheckText(SignatureCheck check)
{
    switch (check) {
    case SignatureCheck::Valid: return "valid";
    case SignatureCheck::Invalid: return "invalid";
    default: return "not checked";
    }
}

const char* ChainResultText(ChainResult chain)
{
    switch (chain) {
    case ChainResult::Valid: return "valid";
    case ChainResult::Invalid: return "invalid";
    case ChainResult::NotChecked: return "not checked";
    default: return "no CSCA";
    }
}

const char* AaResultText(AaResult aa)
{
    switch (aa) {
    case AaResult::Valid: return "valid";
    case AaResult::Invalid: return "invalid";
    case AaResult::NotChecked: return "not checked";
    default: return "not supported";
    }
}

const char* CaResultText(CaResult ca)
{
    switch (ca) {
    case CaResult::Valid: return "valid";
    case CaResult::Invalid: return "invalid";
    case CaResult::NotChecked: return "not checked";
    // NotSupported and NotOffered share this text, but VerifyReportLines leaves the line out for
    // NotOffered.
    default: return "not supported";
    }
}

const char* TaResultText(TaResult ta)
{
    switch (ta) {
    case TaResult::Valid: return "valid";
    case TaResult::Refused: return "refused";
    case TaResult::NotChecked: return "not checked";
    // Also reached for NotAsked, for which VerifyReportLines prints no line.
    default: return "not configured";
    }
}

const char* MrzCheckText(MrzCheck check)
{
    switch (check) {
    case MrzCheck::Match: return "match";
    case MrzCheck::Mismatch: return "mismatch";
    default: return "not checked";
    }
}

const char* VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Genuine: return "genuine";
    case Verdict::NotVerified: return "not verified";
    // An unexpected value reads as a failure, not as a pass.
    default: return "FAILED";
    }
}

Verdict VerdictOf(const VerifyReport& report)
{
    bool allListed = true;
    for (const auto& [number, check] : report.hashes) {
        if (check == HashCheck::Mismatch)
            return Verdict::Failed;
        // NotInSod and NotChecked do not fail the document but rule out Genuine: DG1 matching and
        // DG11 not in the security object gives NotVerified at best.
        allListed = allListed && check == HashCheck::Match;
    }
    // Comes before complete is looked at, so an invalid signature fails the document even when the
    // read broke later.
    if (report.signature == SignatureCheck::Invalid || report.chain == ChainResult::Invalid ||
        report.activeAuth == AaResult::Invalid || report.chipAuth == CaResult::Invalid ||
        report.mrzKey == MrzCheck::Mismatch)
        return Verdict::Failed;
    // NotSupported and NotChecked fall through to NotVerified: the chip offers the check, but it
    // has not been passed.
    const bool caHolds = report.chipAuth == CaResult::Valid || report.chipAuth == CaResult::NotOffered;
    // Active authentication that is not supported passes here, and only NotChecked holds the
    // verdict back. An unchecked MRZ key is not asked about.
    const bool checked = report.complete && report.signature == SignatureCheck::Valid &&
                         report.activeAuth != AaResult::NotChecked && caHolds;
    // With all else valid but no CSCA certificate for the chain, the result is NotVerified.
    return checked && allListed && report.chain == ChainResult::Valid ? Verdict::Genuine : Verdict::NotVerified;
}

std::vector<std::string> VerifyReportLines(const VerifyReport& report)
{
    std::vector<std::string> lines;
    for (const auto& [number, check] : report.hashes)
        lines.push_back("hash DG" + std::to_string(number) + ": " + HashCheckText(check));
    lines.push_back(std::string("signature: ") + SignatureCheckText(report.signature));
    lines.push_back(std::string("chain: ") + ChainResultText(report.chain));
    // The two optional lines depend on their own result alone, so a reader of the output must not
    // count on fixed line positions.
    if (report.chipAuth != CaResult::NotOffered)
        lines.push_back(std::string("chip authentication: ") + CaResultText(report.chipAuth));
    if (report.terminalAuth != TaResult::NotAsked)
        lines.push_back(std::string("terminal authentication: ") + TaResultText(report.terminalAuth));
    for (const auto& [number, size] : report.biometrics)
        lines.push_back("EF.DG" + std::to_string(number) + " " + std::to_string(size) + " bytes");
    lines.push_back(std::string("active authentication: ") + AaResultText(report.activeAuth));
    lines.push_back(std::string("mrz key: ") + MrzCheckText(report.mrzKey));
    // Worked out here, not stored in the report, so it cannot lag behind a field changed later.
    lines.push_back(std::string("verdict: ") + VerdictText(VerdictOf(report)));
    for (const std::string& note : report.notes)
        lines.push_back("note: " + note);
    return lines;
}
