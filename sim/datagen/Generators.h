// The sample data sets, each written below the output root.
#pragma once

#include "DataWriter.h"

bool WriteIcaoExample(const std::string& root);
