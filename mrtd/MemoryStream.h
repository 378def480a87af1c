// An OpenJPEG input stream over a copy of bytes held in memory.
#pragma once

#include <openjpeg.h>

#include <cstddef>

// The stream's user data: an owned copy of the bytes and a read offset.
struct MemoryStream {
    unsigned char* data;
    OPJ_SIZE_T length;
    OPJ_SIZE_T offset;
};

// An input stream over a copy of bytes[0 .. length); null for null bytes,
// zero length or a failed allocation. opj_stream_destroy frees the copy.
opj_stream_t* OpenMemoryStream(const unsigned char* bytes, std::size_t length);

// Read function of the stream: bytes delivered, or (OPJ_SIZE_T)-1 at the end.
OPJ_SIZE_T MemoryStreamRead(void* destination, OPJ_SIZE_T count, void* memoryStream);

// Free function of the stream: the copy, then the record.
void MemoryStreamFree(void* memoryStream);
