/*
 * Makes the validators for the option table, each put together by Check from a yes-or-no lambda
 * and the text of what it expects. Some only test the value, some rewrite it for CLI11 to store,
 * and the rest parse it and write through a captured pointer, which must stay valid as long as the
 * option can be parsed. Those write only after the whole value has passed, so a refused value
 * leaves its target as it was.
 */
#include "sim/OptionValues.h"

#include <cstdlib>

namespace {

bool ParseNumber(const std::string& text, long low, long high, long* out)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // A number too large for long comes back from strtol as the nearest limit of long, which lies
    // outside the ranges used here and is refused. Trailing text such as "12x" fails on *end; a
    // leading sign or blank is accepted.
    if (text.empty() || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

bool ParseHex(const std::string& text, std::size_t minSize, std::size_t maxSize, Bytes* out)
{
    Bytes bytes;
    // The :: is needed: inside this namespace a bare ParseHex would find only the four-argument
    // version. Sizes count bytes, not digits.
    if (!::ParseHex(text, &bytes) || bytes.size() < minSize || bytes.size() > maxSize)
        return false;
    *out = bytes;
    return true;
}

// Two bytes, big-endian: a status word or a file identifier.
std::uint16_t Word(const Bytes& b) { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }

// value as LEFT=SWHEX: *left the text before the '=', *sw the two bytes
// after it; false without a '=' or with another status word.
bool SplitAtSw(const std::string& value, std::string* left, std::uint16_t* sw)
{
    // For "00B0=6A82" left becomes "00B0" and sw 0x6A82. An empty left side passes here; the
    // callers' own parsing refuses it.
    const auto eq = value.find('=');
    Bytes bytes;
    if (eq == std::string::npos || !ParseHex(value.substr(eq + 1), 2, 2, &bytes))
        return false;
    *left = value.substr(0, eq);
    *sw = Word(bytes);
    return true;
}

// A check that also stores the value (or changes it); "expects ..." when it does not fit.
CLI::Validator Check(const std::string& expects, std::function<bool(std::string&)> fits)
{
    // An empty result means "passed" to CLI11. The lambda copies expects and fits, since it
    // outlives this call.
    return CLI::Validator([=](std::string& value) { return fits(value) ? "" : "expects " + expects; }, "");
}

}  // namespace

CLI::Validator Decimal(long low, long high)
{
    return Check("a number from " + std::to_string(low) + " to " + std::to_string(high), [=](std::string& value) {
        long n = 0;
        if (!ParseNumber(value, low, high, &n))
            return false;
        value = std::to_string(n);
        return true;
    });
}

CLI::Validator RelativeTo(const std::string& baseDir)
{
    // This check cannot fail, so its expectation text is empty. With base "/d", "k.pem" becomes
    // "/d/k.pem" and "/k.pem" stays.
    return Check("", [=](std::string& path) {
        if (!path.empty() && path[0] != '/' && !baseDir.empty())
            path = baseDir + "/" + path;
        return true;
    });
}

CLI::Validator Length(std::size_t size, const std::string& what)
{
    return Check(what, [=](std::string& value) { return value.size() == size; });
}

CLI::Validator Digits(std::size_t maxSize)
{
    return Check("up to " + std::to_string(maxSize) + " digits", [=](std::string& value) {
        return !value.empty() && value.size() <= maxSize && value.find_first_not_of("0123456789") == std::string::npos;
    });
}

CLI::Validator DomainParameters()
{
    return Check("0, 1, 2 or a number from 8 to 18", [](std::string& value) {
        long n = 0;
        if (!ParseNumber(value, 0, 18, &n) || (n > 2 && n < 8))
            return false;
        value = std::to_string(n);
        return true;
    });
}

CLI::Validator Yymmdd()
{
    return Check("a date YYMMDD", [](std::string& value) {
        long month = 0, day = 0;
        // The digit test comes first because ParseNumber would take "+1" as month 1. The day is
        // held to 1 to 31 whatever the month.
        return value.size() == 6 && value.find_first_not_of("0123456789") == std::string::npos &&
               ParseNumber(value.substr(2, 2), 1, 12, &month) && ParseNumber(value.substr(4, 2), 1, 31, &day);
    });
}

CLI::Validator HexInto(std::size_t minSize, std::size_t maxSize, Bytes* out)
{
    const std::string size = minSize == maxSize ? std::to_string(maxSize)
                                                : std::to_string(minSize) + " to " + std::to_string(maxSize);
    return Check(size + " bytes in hex", [=](std::string& value) { return ParseHex(value, minSize, maxSize, out); });
}

CLI::Validator SwRuleInto(std::vector<SwRule>* rules)
{
    return Check("CMDPREFIXHEX=SWHEX, e.g. 00B0=6A82", [=](std::string& value) {
        SwRule rule;
        std::string prefix;
        // The prefix needs at least one byte, since an empty one would match every command;
        // SIZE_MAX leaves its length open.
        if (!SplitAtSw(value, &prefix, &rule.sw) || !ParseHex(prefix, 1, SIZE_MAX, &rule.prefix))
            return false;
        rules->push_back(rule);
        return true;
    });
}

CLI::Validator SwAtInto(VOptions* o)
{
    return Check("N=SWHEX, e.g. 12=6A82", [=](std::string& value) {
        std::string count;
        std::uint16_t sw = 0;
        long n = 0;
        if (!SplitAtSw(value, &count, &sw) || !ParseNumber(count, 1, 1L << 30, &n))
            return false;
        o->swAt = n;
        o->swAtSw = sw;
        return true;
    });
}

CLI::Validator AnnounceInto(VOptions* o)
{
    return Check("a length (0-16777215), optionally @FID (e.g. 40000@0102)", [=](std::string& value) {
        const auto at = value.find('@');
        long n = 0;
        Bytes fid;
        // Without '@', at is npos and substr returns the whole text. "40000@" is refused, as two
        // identifier bytes must follow.
        if (!ParseNumber(value.substr(0, at), 0, 0xFFFFFF, &n) ||
            (at != std::string::npos && !ParseHex(value.substr(at + 1), 2, 2, &fid)))
            return false;
        o->announceLength = n;
        // -1 stands for every file and cannot equal a two-byte identifier; "@0102" gives 0x0102.
        o->announceFile = fid.empty() ? -1 : Word(fid);
        return true;
    });
}

CLI::Validator StallInto(VOptions* o)
{
    return Check("milliseconds (0-3600000), optionally @N (e.g. 2000@120)", [=](std::string& value) {
        const auto at = value.find('@');
        long ms = 0;
        // Stays 1 when no @N is given; "2000@120" sets 2000 ms from command 120 on.
        long from = 1;
        if (!ParseNumber(value.substr(0, at), 0, 3600000, &ms) ||
            (at != std::string::npos && !ParseNumber(value.substr(at + 1), 1, 1L << 30, &from)))
            return false;
        o->stallMs = ms;
        o->stallFrom = from;
        return true;
    });
}

CLI::Validator RateInto(int* rate)
{
    return Check("106, 212, 424, 848 or speed", [=](std::string& value) {
        for (const int known : {106, 212, 424, 848}) {
            // Compared as text, so "0106" is refused.
            if (value == std::to_string(known)) {
                *rate = known;
                return true;
            }
        }
        if (value != "speed")
            return false;
        *rate = kRateFromSpeed;
        return true;
    });
}
