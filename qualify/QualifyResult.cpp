/*
 * Maps check verdicts to report words and a whole run to one status number.
 */
#include "qualify/QualifyResult.h"

const char* CheckStatusName(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Passed: return "passed";
    case CheckStatus::Failed: return "failed";
    case CheckStatus::NotSupported: return "not supported";
    case CheckStatus::Skipped: return "skipped";
    case CheckStatus::NotRun: return "not run";
    }
    return "not run";
}

int QualifyExitStatus(const QualifyResult& result)
{
    bool incomplete = !result.complete;
    for (const CheckResult& check : result.checks) {
        // A failure returns at once and so outranks an incomplete run: Skipped followed by Failed
        // gives 1, not 3.
        if (check.status == CheckStatus::Failed)
            return 1;
        if (check.status == CheckStatus::Skipped || check.status == CheckStatus::NotRun)
            incomplete = true;
    }
    return incomplete ? 3 : 0;
}
