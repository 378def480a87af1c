// Known-answer files: records of "Name = value" lines separated by blank or
// comment lines ('#'). Hex values may contain blanks.
#pragma once

#include "tests/support/Hex.h"

#include <map>
#include <string>
#include <vector>

struct VectorRecord {
    int line = 0;                             // first line of the record
    std::map<std::string, std::string> fields;

    bool Has(const std::string& name) const { return fields.count(name) != 0; }
    std::string Text(const std::string& name) const;
    Bytes Hex(const std::string& name) const; // empty when the field is missing
    long Number(const std::string& name, long fallback) const;
};

// Records of tests/data/<name>; fails the calling test when unreadable.
std::vector<VectorRecord> LoadVectors(const std::string& name);
