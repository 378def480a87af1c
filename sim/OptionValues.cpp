#include "sim/OptionValues.h"

#include <cstdlib>

namespace {

bool ParseFixedHex(const std::string& text, std::size_t size, Bytes* out)
{
    Bytes bytes;
    if (!ParseHex(text, &bytes) || bytes.size() != size)
        return false;
    *out = bytes;
    return true;
}

// Two bytes, big-endian: a status word or a file identifier.
std::uint16_t Word(const Bytes& b) { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }

}  // namespace

bool ParseNumber(const std::string& text, long low, long high, long* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

ValueCheck Text(std::string* out)
{
    return [=](const std::string& value) {
        *out = value;
        return std::string();
    };
}

ValueCheck Path(std::string* out, const std::string& baseDir)
{
    return [=](const std::string& value) {
        const bool relative = !value.empty() && value[0] != '/' && !baseDir.empty();
        *out = relative ? baseDir + "/" + value : value;
        return std::string();
    };
}

ValueCheck FixedHex(std::size_t size, Bytes* out)
{
    return [=](const std::string& value) {
        return ParseFixedHex(value, size, out) ? "" : "expects " + std::to_string(size) + " bytes in hex";
    };
}

ValueCheck PaceHex(std::size_t maxSize, Bytes* out)
{
    return [=](const std::string& value) {
        Bytes bytes;
        if (!ParseHex(value, &bytes) || bytes.empty() || bytes.size() > maxSize)
            return "expects 1 to " + std::to_string(maxSize) + " bytes in hex";
        *out = bytes;
        return std::string();
    };
}

ValueCheck MrzKey(std::string* out)
{
    return [=](const std::string& value) {
        if (value.size() != 24)
            return std::string("expects the 24-character MRZ key");
        *out = value;
        return std::string();
    };
}

ValueCheck CanDigits(std::string* out)
{
    return [=](const std::string& value) {
        if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos)
            return std::string("expects up to 10 digits");
        *out = value;
        return std::string();
    };
}

ValueCheck SwRuleValue(std::vector<SwRule>* rules)
{
    return [=](const std::string& value) {
        const auto eq = value.find('=');
        SwRule rule;
        Bytes sw;
        if (eq == std::string::npos || !ParseHex(value.substr(0, eq), &rule.prefix) || rule.prefix.empty() ||
            !ParseFixedHex(value.substr(eq + 1), 2, &sw))
            return std::string("expects CMDPREFIXHEX=SWHEX, e.g. 00B0=6A82");
        rule.sw = Word(sw);
        rules->push_back(rule);
        return std::string();
    };
}

ValueCheck SwAtValue(VOptions* o)
{
    return [=](const std::string& value) {
        const auto eq = value.find('=');
        long n = 0;
        Bytes sw;
        if (eq == std::string::npos || !ParseNumber(value.substr(0, eq), 1, 1L << 30, &n) ||
            !ParseFixedHex(value.substr(eq + 1), 2, &sw))
            return std::string("expects N=SWHEX, e.g. 12=6A82");
        o->swAt = n;
        o->swAtSw = Word(sw);
        return std::string();
    };
}

ValueCheck AnnounceValue(VOptions* o)
{
    return [=](const std::string& value) {
        const auto at = value.find('@');
        long n = 0;
        Bytes fid;
        if (!ParseNumber(value.substr(0, at), 0, 0xFFFFFF, &n) ||
            (at != std::string::npos && !ParseFixedHex(value.substr(at + 1), 2, &fid)))
            return std::string("expects a length (0-16777215), optionally @FID (e.g. 40000@0102)");
        o->announceLength = n;
        o->announceFile = fid.empty() ? -1 : Word(fid);
        return std::string();
    };
}

ValueCheck RateValue(int* out)
{
    return [=](const std::string& value) {
        if (value != "106" && value != "212" && value != "424" && value != "848")
            return std::string("expects 106, 212, 424 or 848");
        *out = std::atoi(value.c_str());
        return std::string();
    };
}

ValueCheck StallValue(VOptions* o)
{
    return [=](const std::string& value) {
        const auto at = value.find('@');
        long ms = 0;
        long from = 1;
        if (!ParseNumber(value.substr(0, at), 0, 3600000, &ms) ||
            (at != std::string::npos && !ParseNumber(value.substr(at + 1), 1, 1L << 30, &from)))
            return std::string("expects milliseconds (0-3600000), optionally @N (e.g. 2000@120)");
        o->stallMs = ms;
        o->stallFrom = from;
        return std::string();
    };
}
