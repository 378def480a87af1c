// Writing the generated sample data: folders and files, all or nothing
// reported as a bool so the build fails loudly when a write fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using ByteString = std::vector<std::uint8_t>;

bool MakeDirs(const std::string& path);
bool WriteBytes(const std::string& path, const ByteString& bytes);
bool WriteText(const std::string& path, const std::string& text);
bool ReadBytes(const std::string& path, ByteString* bytes);
