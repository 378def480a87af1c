/*
 * Lets OpenJPEG read an encoded image from memory through callbacks. Opening copies the bytes into
 * a heap record, reading advances that record's offset, and destroying the stream frees it.
 */
#include "mrtd/MemoryStream.h"

#include <cstdlib>
#include <cstring>

OPJ_SIZE_T MemoryStreamRead(void* destination, OPJ_SIZE_T count, void* memoryStream)
{
    auto* stream = static_cast<MemoryStream*>(memoryStream);
    const OPJ_SIZE_T left = stream->offset < stream->length ? stream->length - stream->offset : 0;
    const OPJ_SIZE_T n = count < left ? count : left;
    // Nothing left is reported as -1, not 0, because that is how OpenJPEG's read callbacks signal
    // the end.
    if (destination == nullptr || n == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    std::memcpy(destination, stream->data + stream->offset, n);
    stream->offset += n;
    return n;
}

void MemoryStreamFree(void* memoryStream)
{
    auto* stream = static_cast<MemoryStream*>(memoryStream);
    if (stream == nullptr)
        return;
    std::free(stream->data);
    std::free(stream);
}

opj_stream_t* OpenMemoryStream(const unsigned char* bytes, std::size_t length)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    // Zeroed memory starts offset at 0 and leaves data null, so MemoryStreamFree also works on a
    // half-built record.
    auto* memory = static_cast<MemoryStream*>(std::calloc(1, sizeof(MemoryStream)));
    if (memory == nullptr)
        return nullptr;
    memory->data = static_cast<unsigned char*>(std::malloc(length));
    if (memory->data == nullptr) {
        MemoryStreamFree(memory);
        return nullptr;
    }
    std::memcpy(memory->data, bytes, length);
    memory->length = length;

    opj_stream_t* stream = opj_stream_default_create(OPJ_TRUE);
    if (stream == nullptr) {
        MemoryStreamFree(memory);
        return nullptr;
    }
    // From here the stream owns the record; before this call each failure path has to free it.
    opj_stream_set_user_data(stream, memory, MemoryStreamFree);
    opj_stream_set_user_data_length(stream, length);
    opj_stream_set_read_function(stream, MemoryStreamRead);
    return stream;
}
