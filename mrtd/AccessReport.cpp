// The operator's words for an access step.
#include "mrtd/AccessReport.h"

#include "platform/FormatText.h"

#include <vector>

namespace {

// Words the outcome of an access step, or a bare card status, for the operator without touching
// the card. AccessText picks one of three builders by the protocol that opened the document. The
// builders for BAC and for no access weigh the report's flags in a fixed order, a failed PACE run
// first. AnswerText stands apart and works from the number alone.
std::string PaceText(const DocumentAccessReport& report)
{
    return "PACE " + report.paceProtocol + " " + report.curve + (report.can ? " CAN" : " MRZ");
}

std::string BacText(const DocumentAccessReport& report)
{
    if (report.paceTried)
        return "BAC after PACE failed: " + report.paceFailure;
    // Without a probe, a false cardAccess does not mean the file is absent, so no reason is given.
    if (!report.probed)
        return "BAC";
    return report.cardAccess ? "BAC (no PACE in EF.CardAccess that this reader speaks)" : "BAC (no EF.CardAccess)";
}

std::string CardAccessText(const DocumentAccessReport& report)
{
    return report.cardAccess ? "no PACE in EF.CardAccess that this reader speaks" : "no EF.CardAccess";
}

std::string NoneText(const DocumentAccessReport& report)
{
    std::vector<std::string> why;
    if (report.paceTried)
        why.push_back("PACE failed: " + report.paceFailure);
    else if (report.probed)
        why.push_back(report.can ? "a CAN, and " + CardAccessText(report) : CardAccessText(report));
    if (report.bacResult != 0) {
        std::string bac = FormatText("BAC failed: 0x%04X", static_cast<unsigned>(report.bacResult));
        if (report.can)
            bac += " (a CAN is no MRZ key)";
        why.push_back(bac);
    }
    std::string text = "none";
    // The first reason follows a colon and later ones a semicolon, as in "none: no EF.CardAccess;
    // BAC failed: 0x6300"; without reasons the text stays "none".
    for (std::size_t i = 0; i < why.size(); ++i)
        text += (i == 0 ? ": " : "; ") + why[i];
    return text;
}

} // namespace

std::string AccessText(const DocumentAccessReport& report)
{
    switch (report.protocol) {
    case AccessProtocol::Pace: return PaceText(report);
    case AccessProtocol::Bac: return BacText(report);
    default: return NoneText(report);
    }
}

std::string AnswerText(int status)
{
    if (status == 1)
        return "gave a malformed answer";
    // 0x6A80 fits here, while 0x80100069 is negative as an int and takes the eight-digit form
    // below.
    if (status >= 0 && status <= 0xFFFF)
        return FormatText("answered %04X", static_cast<unsigned>(status));
    return FormatText("failed with 0x%08X", static_cast<unsigned>(status));
}
