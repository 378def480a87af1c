// Hex text for tests and benches, written apart from the product's own hex
// routines so that it can check them too.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<unsigned char>;

// "0A 1b2C" -> bytes: digits of either case, blanks, tabs and line breaks
// anywhere skipped. Any other character or an odd digit count throws
// std::invalid_argument, so a mistyped literal fails the test that holds it.
Bytes Hex(std::string_view text);

// Upper-case digit pairs, no separators.
std::string ToHex(std::span<const unsigned char> bytes);
