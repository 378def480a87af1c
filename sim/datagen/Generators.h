// The sample data sets, each written below the output root.
#pragma once

#include "sim/datagen/DataWriter.h"

bool WriteIcaoExample(const std::string& root);
bool WritePassportSets(const std::string& root);
// The data sets with chip and terminal authentication (after the passport sets).
bool WriteEacDataSets(const std::string& root);
bool WriteIdentityRecords(const std::string& root);
bool WriteCpuProfile(const std::string& root);
bool WriteProfiles(const std::string& root);
