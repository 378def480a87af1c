// MRZ entry (combo 1020) and the history file MRZ.dat.
#pragma once

#include <string>

class CKovalenView;

// The 24-character key from typed or chosen text; false when invalid.
bool ParseMrzInput(const std::string& text, std::string* key);

void OnCbnDropdownMrz(CKovalenView& view);
void OnCbnSelchangeMrz(CKovalenView& view);
