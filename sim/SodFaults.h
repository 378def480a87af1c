// Fault injection into EF.SOD: a data group's hash changed inside the
// signed content, or the signature changed. The CMS structure stays well
// formed; only the checks against it fail.
#pragma once

#include "sim/Bytes.h"

#include <string>

// dataGroup: 1..16 to change the last byte of that data group's hash; 0 not.
bool CorruptSod(Bytes* sod, int dataGroup, bool signature, std::string* error);
