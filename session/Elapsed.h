// Elapsed time of a read cycle as the statistics line shows it.
#pragma once

#include "platform/LocalTime.h"

#include <string>

// "%02d:%03dms": seconds and milliseconds since start; minutes and hours
// are not carried, so 62 s show as 02:000ms.
std::string FormatElapsed(const LocalTime& start);
std::string FormatElapsedBetween(const LocalTime& start, const LocalTime& now);
