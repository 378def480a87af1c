// The SHA-1 compression function over whole 64-byte blocks.
#pragma once

#include <cstddef>
#include <cstdint>

void Sha1CompressBlocks(std::uint32_t state[5], const unsigned char* blocks, std::size_t count);
