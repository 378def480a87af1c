// The identity record's text block shown as labelled lines in the document
// edit: resident identity card, residence permit ("J") and foreign permanent
// resident identity card ("I").
#pragma once

#include "reader/DocumentFields.h"

#include <cstddef>
#include <string>

class CKovalenView;

// Fields are read from record bytes 6 to 255 (the text block's fixed layout),
// so record must hold at least IDCARD_TEXT_RECORD_SIZE bytes.
constexpr std::size_t IDCARD_TEXT_BLOCK_SIZE = 250;
constexpr std::size_t IDCARD_TEXT_RECORD_SIZE = 6 + IDCARD_TEXT_BLOCK_SIZE;

// Builds the text of the record and sets it as the whole text of IDC_DOCUMENT.
void ShowIDCardText(const unsigned char* record, CKovalenView& view);

// The text ShowIDCardText shows, from the text block (record + 6), and the
// fields it is made of.
std::string IdCardTextOf(const unsigned char* textBlock);
DocumentFields IdCardFieldsOf(const unsigned char* textBlock);

// One UCS-2 little-endian field of byteLength bytes (at most 120; longer is
// cut there) as UTF-8, up to its first zero character.
std::string UcsFieldToText(const unsigned char* field, std::size_t byteLength);

// Name of the nation coded by the low bytes of the field's two characters;
// codes outside 1..58 give "未知" followed by those two characters.
std::string NationName(const unsigned char* field);
