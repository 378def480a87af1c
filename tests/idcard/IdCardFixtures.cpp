/*
 * Builds card records and photo blocks byte by byte and moves whole files to and from disk. A text
 * block starts as spaces, PutField overwrites single fields in it, and MakeRecord places it behind
 * the length header. Offsets and widths must lie inside the block.
 */
#include "tests/idcard/IdCardFixtures.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

Bytes BlankTextBlock()
{
    Bytes block(256, 0);
    PutField(&block, 0, block.size(), u"");
    return block;
}

void PutField(Bytes* block, std::size_t offset, std::size_t width, const std::u16string& text)
{
    // Text longer than width / 2 characters is cut to fit.
    for (std::size_t i = 0; i < width / 2; ++i) {
        char16_t c = i < text.size() ? text[i] : u' ';
        (*block)[offset + 2 * i] = static_cast<unsigned char>(c & 0xFF);
        (*block)[offset + 2 * i + 1] = static_cast<unsigned char>(c >> 8);
    }
}

Bytes MakeRecord(const Bytes& text, const Bytes& photo, const Bytes& fingerprint)
{
    Bytes record;
    for (const Bytes* part : {&text, &photo, &fingerprint}) {
        // High byte first: a size of 1024 becomes 04 00.
        record.push_back(static_cast<unsigned char>(part->size() >> 8));
        record.push_back(static_cast<unsigned char>(part->size()));
    }
    for (const Bytes* part : {&text, &photo, &fingerprint})
        record.insert(record.end(), part->begin(), part->end());
    return record;
}

// The dimensions are not compared with the number of samples, which lets a test build a malformed
// block.
Bytes MakeKwlBlock(unsigned width, unsigned height, const Bytes& samples)
{
    Bytes block(6 + samples.size());
    block[0] = 'K';
    block[1] = 'W';
    block[2] = 'L';
    block[3] = '1';
    block[4] = static_cast<unsigned char>(width);
    block[5] = static_cast<unsigned char>(height);
    std::copy(samples.begin(), samples.end(), block.begin() + 6);
    return block;
}

Bytes ReadFileBytes(const fs::path& path)
{
    // A file that cannot be opened yields empty bytes, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

