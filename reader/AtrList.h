// Card names for an ATR from the list that pcsc-tools installs on the
// system (not shipped with us): entries of an ATR pattern (hex bytes
// separated by blanks, as a regular expression) followed by lines of
// description, each starting with a TAB.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kSmartcardListPath = "/usr/share/pcsc/smartcard_list.txt";

// The description lines of every entry whose pattern matches atrHex (upper-
// case digit pairs without separators); empty when the file is missing or
// nothing matches.
std::vector<std::string> NamesForAtr(const std::string& listPath, const std::string& atrHex);
