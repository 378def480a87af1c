// Checks of single option values, each storing the value where it belongs.
#pragma once

#include "sim/Options.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// "" when the value was stored, else what the value should have been.
using ValueCheck = std::function<std::string(const std::string& value)>;

// A decimal number from low to high.
bool ParseNumber(const std::string& text, long low, long high, long* out);

template <typename T>
ValueCheck Number(long low, long high, T* out)
{
    return [=](const std::string& value) {
        long n = 0;
        if (!ParseNumber(value, low, high, &n))
            return "expects a number from " + std::to_string(low) + " to " + std::to_string(high);
        *out = static_cast<T>(n);
        return std::string();
    };
}

template <typename E>
ValueCheck Choice(std::map<std::string, E> choices, E* out)
{
    return [=](const std::string& value) {
        const auto it = choices.find(value);
        if (it == choices.end())
            return "unknown value '" + value + "'";
        *out = it->second;
        return std::string();
    };
}

ValueCheck Text(std::string* out);
ValueCheck Path(std::string* out, const std::string& baseDir);   // relative: from baseDir
ValueCheck FixedHex(std::size_t size, Bytes* out);
ValueCheck PaceHex(std::size_t maxSize, Bytes* out);              // 1 to maxSize bytes
ValueCheck MrzKey(std::string* out);
ValueCheck CanDigits(std::string* out);
ValueCheck SwRuleValue(std::vector<SwRule>* rules);               // PREFIX=SW, added
ValueCheck SwAtValue(VOptions* options);                          // N=SW
ValueCheck AnnounceValue(VOptions* options);                      // N[@FID]
ValueCheck RateValue(int* out);                                   // 106|212|424|848
ValueCheck StallValue(VOptions* options);                         // MS[@N]
