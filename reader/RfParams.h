// Group "射频参数": the RF front-end registers for Type A and Type B, and the
// chip name found by its register version in section RFChip of config.ini.
#pragma once

#include "reader/ReaderResult.h"

#include <optional>
#include <string>

class CKovalenView;

// The text of static 1042 for a register version: "RegVer %02X name" when
// section RFChip of the profile names it, otherwise "RegVer %02X Unknow Chip".
std::string ChipLine(unsigned char version, const char* profilePath);

ReaderResult ReadRfParams(CKovalenView& view);    // button 1027
// Button 1028; statusWord as WriteParamBlock gives it.
ReaderResult WriteRfParams(CKovalenView& view, std::optional<unsigned>* statusWord = nullptr);

// Click on a column label (1046 to 1050): that register's bit description.
// Other IDs log nothing.
void LogRfHelp(CKovalenView& view, int labelId);
