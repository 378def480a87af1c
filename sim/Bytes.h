// Byte strings and hex text for the virtual reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

std::string ToHex(const std::uint8_t* data, std::size_t size);
inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

// Hex digit pairs of either case; blanks and tabs anywhere are skipped.
// False for any other character or an odd digit count.
bool ParseHex(std::string_view text, Bytes* out);

// The two status bytes of a status word.
Bytes StatusOnly(std::uint16_t sw);
void AppendStatus(Bytes* response, std::uint16_t sw);

inline bool StartsWith(const Bytes& bytes, const Bytes& prefix)
{
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin());
}
