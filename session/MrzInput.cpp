// The one rule that turns typed or chosen MRZ text into the 24-character key,
// or into a 6-digit Card Access Number.
#include "session/MrzHistory.h"

namespace {

constexpr std::size_t kKeyLength = 24;
constexpr std::size_t kTd3LineLength = 44;   // second line of a passport MRZ
constexpr std::size_t kTd1LineLength = 30;   // expiry before birth
constexpr std::size_t kCanLength = 6;        // Card Access Number, for PACE

bool AllDigits(const std::string& text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

bool ParseMrzInput(const std::string& text, std::string* key)
{
    std::string clean;
    for (const char c : text.substr(0, text.find(';'))) {
        if (c != ' ' && c != '\t')
            clean += c;
    }
    switch (clean.size()) {
    case kTd3LineLength:
        // number + check, birth + check, expiry + check
        *key = clean.substr(0, 10) + clean.substr(13, 7) + clean.substr(21, 7);
        return true;
    case kTd1LineLength:
        // the key keeps birth (21-27) before expiry (13-19)
        *key = clean.substr(2, 10) + clean.substr(21, 7) + clean.substr(13, 7);
        return true;
    case kKeyLength:
        *key = clean;
        return true;
    case kCanLength:
        // Six digits are a Card Access Number, kept as typed.
        if (!AllDigits(clean))
            return false;
        *key = clean;
        return true;
    default:
        return false;
    }
}
