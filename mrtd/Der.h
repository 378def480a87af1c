// The one reader of BER-TLV data a card sends. Lengths of 00..7F, or 81,
// 82, 83 followed by that many bytes (80, indefinite, and 84 and above are
// no length of anything read here), for every walk of card data: LDS files
// and their headers, EF.ATR/INFO, CV certificates. Elements of one-byte tags
// over them: the SecurityInfos of EF.CardAccess and DG14, the data objects
// of secure messaging and the access protocols. Never reads past the given
// end.
#pragma once

#include <cstdint>
#include <vector>

// The longest length field: 83 and three bytes.
constexpr std::uint32_t DER_LENGTH_MAX_SIZE = 4;

// The length field at data[*pos, end): true with *length and *pos past the
// field; false when it is cut off or of another form.
bool DerReadLength(const unsigned char* data, std::uint32_t end, std::uint32_t* pos,
                   std::uint32_t* length);

struct DerElement {
    unsigned char tag = 0;
    const unsigned char* value = nullptr;
    std::uint32_t length = 0;
    const unsigned char* start = nullptr;   // the tag byte
    std::uint32_t size = 0;                 // tag, length and value
};

// The element at *pos of data[0, end); advances *pos past it. False when
// the header or the value runs past end, or the length is of no form above.
bool DerNext(const unsigned char* data, std::uint32_t end, std::uint32_t* pos, DerElement* out);

// The elements inside a constructed element, in order; false when one of
// them is malformed.
bool DerChildren(const DerElement& parent, std::vector<DerElement>* children);

// A non-negative INTEGER of at most four value bytes.
bool DerSmallInteger(const DerElement& element, long* out);

// True when the element is an OBJECT IDENTIFIER whose value is oid.
bool DerIsOid(const DerElement& element, const std::vector<unsigned char>& oid);

// The whole element (tag, length, value) as bytes.
std::vector<unsigned char> DerBytes(const DerElement& element);
