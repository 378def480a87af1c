// The reader's system parameter block, read and written whole with its own
// FF commands, so the documents soak can set each speed and the run can put
// back exactly the bytes it found.
#pragma once

#include "qualify/CardLink.h"

#include <cstdint>
#include <string>

constexpr std::size_t kSystemBlockSize = 8;
constexpr std::size_t kSpeedOffset = 6;   // bits 7-4 Type B, bits 3-0 Type A

// FF 00 05 00 00: the 8-byte block and 90 00. False with the reason.
bool ReadSystemBlock(CCardLink& link, ByteString* block, std::string* reason);
// FF 00 05 01 08 and the block. False with the reason.
bool WriteSystemBlock(CCardLink& link, const ByteString& block, std::string* reason);

// The speed byte for one rate on both card types (106: 00, 212: 55,
// 424: AA, 848: FF); 0 rates no code.
bool SpeedByteOf(int kbps, std::uint8_t* speed);

std::string HexOf(const ByteString& bytes);
