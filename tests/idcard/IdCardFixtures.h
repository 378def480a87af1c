// Identity records and photo blocks built from readable parts, and a
// scratch working directory for the photo files.
#pragma once

#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A 256-byte text block (250 bytes of layout, padded) filled with spaces.
Bytes BlankTextBlock();
// Puts text as UCS-2 little-endian at offset, padded with spaces to width bytes.
void PutField(Bytes* block, std::size_t offset, std::size_t width, const std::u16string& text);
// Header with the three big-endian lengths, then the blocks.
Bytes MakeRecord(const Bytes& text, const Bytes& photo, const Bytes& fingerprint);
// "KWL1", width, height, then the samples.
Bytes MakeKwlBlock(unsigned width, unsigned height, const Bytes& samples);

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

