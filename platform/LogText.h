#pragma once

#include <string>

// The log pane's line-end rule: CR LF is appended unless the text's first
// CR LF is its last two characters. A null text counts as empty.
std::string ApplyLogLineEnd(const char* text);
