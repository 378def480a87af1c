// Profile files (config.ini) with Windows semantics: section and key names
// compare case-insensitively, keys keep file order, a write replaces the key
// in place and keeps the rest of the file as it was.
#pragma once

#include <string>
#include <vector>

// The program's own settings: config.ini in the working directory.
constexpr const char* kConfigPath = "./config.ini";

// Value of key in section, or def when the file, section or key is missing.
// Copies at most size - 1 characters plus a terminator into out and returns
// the number of characters copied (the Windows bounded-buffer contract).
unsigned ProfileReadString(const char* section, const char* key, const char* def,
                           char* out, unsigned size, const char* path);
std::string ProfileReadString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& path);

// Every "key=value" of the section in file order; empty when missing.
std::vector<std::string> ProfileReadSection(const std::string& section, const std::string& path);

// Adds or replaces key in section (creating file and section as needed).
bool ProfileWriteString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path);
