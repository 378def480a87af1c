// A small reader of DER elements (one-byte tags, definite lengths of up to
// three bytes), for the SecurityInfos of EF.CardAccess and DG14 and the
// data objects of the access protocols. Never reads past the given end.
#pragma once

#include <cstdint>
#include <vector>

struct DerElement {
    unsigned char tag = 0;
    const unsigned char* value = nullptr;
    std::uint32_t length = 0;
    const unsigned char* start = nullptr;   // the tag byte
    std::uint32_t size = 0;                 // tag, length and value
};

// The element at *pos of data[0, end); advances *pos past it. False when
// the header or the value runs past end, or the length form is indefinite.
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
