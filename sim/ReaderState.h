// What the reader itself keeps: its description and its two parameter blocks.
#pragma once

#include "sim/Bytes.h"

#include <string>

struct ReaderState {
    std::string description;   // UTF-8; sent with a terminating zero byte
    Bytes sysParams;           // 8 bytes
    Bytes rfParams;            // 16 bytes; byte 0 is the RF chip's register version
};
