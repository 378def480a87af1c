// MRZ entry (combo 1020) and the history file MRZ.dat.
#pragma once

#include <string>
#include <vector>

class CKovalenView;

// The 24-character key from typed or chosen text; false when invalid.
bool ParseMrzInput(const std::string& text, std::string* key);

// Drop-down of combo 1020: refills the list from MRZ.dat.
void OnCbnDropdownMrz(CKovalenView& view);
// Selection in combo 1020: the chosen entry becomes the key at once.
void OnCbnSelchangeMrz(CKovalenView& view);

// The entries of a history file as the list shows them: each indexed line
// up to its CR (or LF), at most 1023 bytes, GB18030 files decoded to UTF-8.
// Empty when the file does not exist; the file is never created.
std::vector<std::string> ReadMrzHistory(const char* path);

// The same, opening the file with openFile (open(2)'s contract): a test
// can refuse write access the way a read-only file does for any user.
using MrzFileOpener = int (*)(const char* path, int flags);
std::vector<std::string> ReadMrzHistory(const char* path, MrzFileOpener openFile);
