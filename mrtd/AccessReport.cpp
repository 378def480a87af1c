// The operator's words for an access step.
#include "mrtd/AccessReport.h"

#include "platform/FormatText.h"

namespace {

std::string PaceText(const DocumentAccessReport& report)
{
    return "PACE " + report.paceProtocol + " " + report.curve + (report.can ? " CAN" : " MRZ");
}

std::string BacText(const DocumentAccessReport& report)
{
    if (report.paceTried)
        return "BAC after PACE failed: " + report.paceFailure;
    if (!report.probed)
        return "BAC";
    return report.cardAccess ? "BAC (no PACE in EF.CardAccess that this reader speaks)" : "BAC (no EF.CardAccess)";
}

std::string NoneText(const DocumentAccessReport& report)
{
    std::string text = "none: ";
    if (report.paceTried)
        text += "PACE failed: " + report.paceFailure;
    else if (report.can)
        text += report.cardAccess ? "a CAN, and no PACE in EF.CardAccess that this reader speaks"
                                  : "a CAN, and no EF.CardAccess";
    else if (report.probed && report.bacResult == 0)
        text += report.cardAccess ? "no PACE in EF.CardAccess that this reader speaks" : "no EF.CardAccess";
    if (report.bacResult != 0)
        text += (report.paceTried ? "; BAC failed: " : "BAC failed: ") + FormatText("0x%04X", static_cast<unsigned>(report.bacResult));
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
    if (status >= 0 && status <= 0xFFFF)
        return FormatText("answered %04X", static_cast<unsigned>(status));
    return FormatText("failed with 0x%08X", static_cast<unsigned>(status));
}
