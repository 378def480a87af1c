// Line-level editing of profile text. Lines are classified exactly as the
// reader (SimpleIni) parses them, so an edit lands on the entry a read finds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ProfileLine {
    enum class Kind { Other, Section, Entry };
    Kind kind = Kind::Other;
    std::string name;            // section or key name, blanks trimmed
    std::size_t begin = 0;       // first character of the line
    std::size_t end = 0;         // its line end, or the end of the text
    std::size_t next = 0;        // first character of the following line
    std::size_t valueBegin = 0;  // entries: first character of the value
};

std::vector<ProfileLine> ScanProfileLines(const std::string& text);

// ASCII letters compare without case, as the reader compares names.
bool SameProfileName(const std::string& a, const std::string& b);

// The text with key set to value in section: the first such entry of the
// section has its value replaced; otherwise a "key=value" line follows the
// section's last entry; otherwise the section is appended. Everything else
// stays byte for byte; new lines end like the file's first line.
std::string SetProfileValue(const std::string& text, const std::string& section,
                            const std::string& key, const std::string& value);
