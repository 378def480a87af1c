// Text conversion. All text the system shows, logs or writes is UTF-8.
#pragma once

#include <cstddef>
#include <string>

// UCS-2 little-endian field of byteLength bytes to UTF-8, stopping at the
// first zero character. Unpaired surrogates become U+FFFD.
std::string Ucs2LeToUtf8(const unsigned char* field, std::size_t byteLength);

bool IsValidUtf8(const std::string& bytes);

// The bytes with every well-formed UTF-8 sequence kept and every other byte
// replaced by U+FFFD; valid UTF-8 comes back as it is.
std::string ReplaceInvalidUtf8(const std::string& bytes);

// Text read from a file: kept when it is valid UTF-8, otherwise decoded as
// GB18030 (files written by the Windows tool).
std::string DecodeInputText(const std::string& bytes);
