// The virtual reader's EAC data sets and the test PKI the build makes with
// them: a set by name, the terminal's folder, and whether the build made
// them.
#pragma once

#include "tests/support/VReader.h"

#include <filesystem>
#include <string>

// The data set passport-eac-<name> ("ecdh-aes128", "dh-3des" ...).
inline std::filesystem::path EacDataSet(const std::string& name)
{
    return std::filesystem::path(CVirtualReader::DataDir()) / ("passport-eac-" + name);
}

// The terminal's certificates and key, as --eac-dir and TerminalDir take them.
inline std::filesystem::path EacTerminalDir()
{
    return std::filesystem::path(CVirtualReader::DataDir()) / "eac" / "terminal";
}

// True when the build made the set's chip key and the terminal's key.
inline bool HaveEacData(const std::filesystem::path& set)
{
    return std::filesystem::exists(set / "ca-key.pem") && std::filesystem::exists(EacTerminalDir() / "is.pkcs8");
}

inline constexpr const char* EAC_DATA_MISSING = "EAC data sets missing (the build makes it: target kovalen-sim-data)";
