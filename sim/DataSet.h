// The travel document's elementary files: loaded from a folder (one file
// per identifier, named by 4 upper-case hex digits) or a small built-in
// specimen when no folder is available.
#pragma once

#include "sim/Bytes.h"

#include <map>
#include <string>

using FileMap = std::map<std::uint16_t, Bytes>;

// False with a message when the folder holds no readable EF.COM (011E).
// A folder without EF.COM but with a "passport" subfolder that has one is
// taken as the sample-data root and its passport data set is used.
bool LoadDataSet(const std::string& dir, FileMap* files, std::string* error);

// EF.COM and DG1 of the ICAO specimen holder.
FileMap BuiltInSpecimen();

// The 24-character BAC key from DG1's MRZ (tag 5F1F), "" when not found.
std::string MrzKeyFromDg1(const Bytes& dg1);

// Replaces the file's length header so that it announces `length` value bytes;
// the value bytes themselves stay as they are.
Bytes WithAnnouncedLength(const Bytes& file, std::size_t length);
