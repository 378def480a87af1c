/*
 * Gathers the fields of a known-answer file into one record until a separating line closes it.
 * Values stay text in the record; the accessors convert them when a test asks, so a malformed
 * value shows up only then.
 */
#include "tests/crypto/VectorFile.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string VectorRecord::Text(const std::string& name) const
{
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

Bytes VectorRecord::Hex(const std::string& name) const
{
    // The leading :: is needed: plain Hex would find this member, not the free function.
    return ::Hex(Text(name));
}

long VectorRecord::Number(const std::string& name, long fallback) const
{
    // The fallback covers a missing field only; a present value that is no number makes std::stol
    // throw.
    return Has(name) ? std::stol(Text(name)) : fallback;
}

std::vector<VectorRecord> LoadVectors(const std::string& name)
{
    const std::string path = std::string(KOVALEN_SOURCE_DIR) + "/tests/data/" + name;
    std::ifstream file(path);
    EXPECT_TRUE(file.is_open()) << path;
    std::vector<VectorRecord> records;
    VectorRecord current;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::string trimmed = Trim(line);
        const auto equals = trimmed.find('=');
        if (trimmed.empty() || trimmed[0] == '#' || equals == std::string::npos) {
            if (!current.fields.empty())
                records.push_back(current);
            current = VectorRecord();
            continue;
        }
        if (current.fields.empty())
            current.line = number;
        // Splits at the first '=', so a value may contain more; a repeated name keeps its last
        // value.
        current.fields[Trim(trimmed.substr(0, equals))] = Trim(trimmed.substr(equals + 1));
    }
    // The last record may end with the file instead of a separating line.
    if (!current.fields.empty())
        records.push_back(current);
    EXPECT_FALSE(records.empty()) << path;
    return records;
}
