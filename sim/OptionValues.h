// Checks of option values as CLI11 validators. Plain values are normalised
// here and stored by CLI11; values with a syntax of their own (hex bytes,
// PREFIX=SW, N=SW, N[@FID], MS[@N]) are stored by their check.
#pragma once

#include "sim/Options.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// A decimal number from low to high, passed on without leading zeros
// (CLI11 itself would read 010 as octal).
CLI::Validator Decimal(long low, long high);

// A relative path taken from baseDir; as given without one.
CLI::Validator RelativeTo(const std::string& baseDir);

CLI::Validator Length(std::size_t size, const std::string& what);
CLI::Validator Digits(std::size_t maxSize);
// Standardised domain parameters of PACE: 0 to 2 or 8 to 18.
CLI::Validator DomainParameters();
// A date YYMMDD.
CLI::Validator Yymmdd();

CLI::Validator HexInto(std::size_t minSize, std::size_t maxSize, Bytes* out);
CLI::Validator SwRuleInto(std::vector<SwRule>* rules);   // PREFIX=SW, added to the rules
CLI::Validator SwAtInto(VOptions* options);              // N=SW
CLI::Validator AnnounceInto(VOptions* options);          // N[@FID]
CLI::Validator StallInto(VOptions* options);             // MS[@N]
CLI::Validator RateInto(int* rate);                      // 106|212|424|848|speed
