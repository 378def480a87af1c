// Does the MRZ in DG1 belong to the key the document was opened with?
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The 24-character key (document number, birth date, expiry date, each with
// its check digit) from DG1's MRZ (tag 5F1F): TD3 (88 characters), TD2 (72),
// TD1 (90), and the 3-line form beginning with "C" the key entry also takes.
// Empty when DG1 holds no MRZ of those lengths.
std::string MrzKeyFromDg1(const std::uint8_t* dg1, std::size_t length);

bool MrzKeyMatches(const std::uint8_t* dg1, std::size_t length, const std::string& key);
