// DG1 and DG11 of a travel document as labelled text in edit 1015, and the
// holder name that names the run's log file.
#pragma once

#include <cstdint>
#include <string>

class CKovalenView;

// Builds the whole text of edit 1015 from the MRZ (tag 5F1F) of DG1 and
// sets m_strHolderName to the document number, a blank and the name.
void ShowPassportDG1(CKovalenView& view, const unsigned char* data, std::uint32_t length);

// Puts "本国姓名: " and the national name (tag 5F0E of DG11) on a line of
// its own before "证件类型" in edit 1015 (at the front when absent).
void ShowPassportDG11(CKovalenView& view, const unsigned char* data, std::uint32_t length);

// The name field with its first "<" made a blank and the others removed.
std::string HolderNameOf(const std::string& field);
