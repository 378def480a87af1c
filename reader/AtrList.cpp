/*
 * Looks an ATR up in a pattern list that is read from its file on each call. The ATR is first
 * brought to the list's blank-separated form; then each pattern line decides whether the TAB lines
 * below it are collected.
 */
#include "reader/AtrList.h"

#include <fstream>
#include <regex>

namespace {

// "3B8F80" as "3B 8F 80", the list's form.
std::string Spaced(const std::string& hex)
{
    std::string out;
    // Digits are taken in pairs, so an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (!out.empty())
            out += ' ';
        out += hex.substr(i, 2);
    }
    return out;
}

bool Matches(const std::string& pattern, const std::string& atr)
{
    // Cheap test first: a pattern's first byte is usually literal.
    if (pattern.size() >= 2 && pattern[0] != '.' && pattern[1] != '.' && pattern[0] != '[' && pattern[1] != '[' &&
        pattern.compare(0, 2, atr, 0, 2) != 0)
        return false;
    try {
        return std::regex_match(atr, std::regex(pattern, std::regex::ECMAScript | std::regex::icase));
    } catch (const std::regex_error&) {
        return false;   // an entry this syntax cannot read names nothing
    }
}

} // namespace

std::vector<std::string> NamesForAtr(const std::string& listPath, const std::string& atrHex)
{
    std::vector<std::string> names;
    std::ifstream in(listPath);
    if (!in || atrHex.empty())
        return names;
    const std::string atr = Spaced(atrHex);
    bool matched = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Ends the entry: TAB lines after this belong to no pattern until another one matches.
        if (line.empty() || line[0] == '#') {
            matched = false;
            continue;
        }
        if (line[0] == '\t') {
            if (matched)
                names.push_back(line.substr(1));
            continue;
        }
        // Reading goes on after a match, so several entries can add names, in file order.
        matched = Matches(line, atr);
    }
    return names;
}
