#include "sim/OptionValues.h"

#include <cstdlib>

namespace {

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

bool HexOfSize(const std::string& text, std::size_t minSize, std::size_t maxSize, Bytes* out)
{
    Bytes bytes;
    if (!ParseHex(text, &bytes) || bytes.size() < minSize || bytes.size() > maxSize)
        return false;
    *out = bytes;
    return true;
}

// Two bytes, big-endian: a status word or a file identifier.
std::uint16_t Word(const Bytes& b) { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }

// Checks and stores a value; expects says what it should have been.
CLI::Validator Storing(std::function<bool(const std::string&)> store, const std::string& expects)
{
    return CLI::Validator([=](std::string& value) { return store(value) ? "" : "expects " + expects; }, "");
}

}  // namespace

CLI::Validator Decimal(long low, long high)
{
    return CLI::Validator([=](std::string& value) {
        long n = 0;
        if (!ParseNumber(value, low, high, &n))
            return "expects a number from " + std::to_string(low) + " to " + std::to_string(high);
        value = std::to_string(n);
        return std::string();
    }, "");
}

CLI::Validator RelativeTo(const std::string& baseDir)
{
    return CLI::Validator([=](std::string& path) {
        if (!path.empty() && path[0] != '/' && !baseDir.empty())
            path = baseDir + "/" + path;
        return std::string();
    }, "");
}

CLI::Validator Length(std::size_t size, const std::string& what)
{
    return CLI::Validator([=](std::string& value) { return value.size() == size ? "" : "expects " + what; }, "");
}

CLI::Validator Digits(std::size_t maxSize)
{
    return CLI::Validator([=](std::string& value) {
        const bool ok = !value.empty() && value.size() <= maxSize &&
                        value.find_first_not_of("0123456789") == std::string::npos;
        return ok ? "" : "expects up to " + std::to_string(maxSize) + " digits";
    }, "");
}

CLI::Validator HexInto(std::size_t minSize, std::size_t maxSize, Bytes* out)
{
    const std::string size = minSize == maxSize ? std::to_string(maxSize)
                                                : std::to_string(minSize) + " to " + std::to_string(maxSize);
    return Storing([=](const std::string& value) { return HexOfSize(value, minSize, maxSize, out); },
                   size + " bytes in hex");
}

CLI::Validator SwRuleInto(std::vector<SwRule>* rules)
{
    const auto store = [=](const std::string& value) {
        const auto eq = value.find('=');
        SwRule rule;
        Bytes sw;
        if (eq == std::string::npos || !HexOfSize(value.substr(0, eq), 1, SIZE_MAX, &rule.prefix) ||
            !HexOfSize(value.substr(eq + 1), 2, 2, &sw))
            return false;
        rule.sw = Word(sw);
        rules->push_back(rule);
        return true;
    };
    return Storing(store, "CMDPREFIXHEX=SWHEX, e.g. 00B0=6A82");
}

CLI::Validator SwAtInto(VOptions* o)
{
    const auto store = [=](const std::string& value) {
        const auto eq = value.find('=');
        long n = 0;
        Bytes sw;
        if (eq == std::string::npos || !ParseNumber(value.substr(0, eq), 1, 1L << 30, &n) ||
            !HexOfSize(value.substr(eq + 1), 2, 2, &sw))
            return false;
        o->swAt = n;
        o->swAtSw = Word(sw);
        return true;
    };
    return Storing(store, "N=SWHEX, e.g. 12=6A82");
}

CLI::Validator AnnounceInto(VOptions* o)
{
    const auto store = [=](const std::string& value) {
        const auto at = value.find('@');
        long n = 0;
        Bytes fid;
        if (!ParseNumber(value.substr(0, at), 0, 0xFFFFFF, &n) ||
            (at != std::string::npos && !HexOfSize(value.substr(at + 1), 2, 2, &fid)))
            return false;
        o->announceLength = n;
        o->announceFile = fid.empty() ? -1 : Word(fid);
        return true;
    };
    return Storing(store, "a length (0-16777215), optionally @FID (e.g. 40000@0102)");
}

CLI::Validator StallInto(VOptions* o)
{
    const auto store = [=](const std::string& value) {
        const auto at = value.find('@');
        long ms = 0;
        long from = 1;
        if (!ParseNumber(value.substr(0, at), 0, 3600000, &ms) ||
            (at != std::string::npos && !ParseNumber(value.substr(at + 1), 1, 1L << 30, &from)))
            return false;
        o->stallMs = ms;
        o->stallFrom = from;
        return true;
    };
    return Storing(store, "milliseconds (0-3600000), optionally @N (e.g. 2000@120)");
}
