/*
 * Subtracts the second and millisecond fields of two clock times, borrowing across the second and
 * the minute.
 */
#include "session/Elapsed.h"

#include <cstdio>

std::string FormatElapsedBetween(const LocalTime& start, const LocalTime& now)
{
    int s = now.second;
    int ms = now.millisecond;
    // From 59.900 to 0.100, s becomes 59 and ms 1100, giving 00:200ms.
    if (ms < start.millisecond) {
        s = s > 0 ? s - 1 : 59;
        ms += 1000;
    }
    if (s < start.second)
        s += 60;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%03dms", s - start.second, ms - start.millisecond);
    return text;
}

std::string FormatElapsed(const LocalTime& start)
{
    return FormatElapsedBetween(start, GetLocalTime());
}
