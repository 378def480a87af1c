// Fetching the identity record from the reader's identity module with the
// reader command FF B1 (offset high) (offset low) 00, one chunk at a time.
#pragma once

#include <cstdint>

class CCardExchange;

constexpr int IDCARD_OK = 0x9000;
// The reader's answer cannot be a record: too short to hold the three block
// lengths, a chunk without data before the end, or a record larger than the
// caller's buffer. Same value as an exchange that brought fewer than 2 bytes.
constexpr int IDCARD_ERR_RESPONSE = 1;

// Record header: three big-endian 16-bit lengths (text, photo, fingerprint).
constexpr std::uint32_t IDCARD_HEADER_SIZE = 6;

// Reads the whole record into record (capacity bytes), followed by the two
// status bytes of the last response. *total receives 6 + T + P + F from the
// first response (0 when that response failed or was too short). Returns
// 0x9000 when the whole record arrived, otherwise the first status word other
// than 90 00, the PC/SC error of a failed transmit, or IDCARD_ERR_RESPONSE.
// Never writes past record + capacity; bytes a chunk brings beyond the
// record's end are dropped.
int RF_IDCard_ReadInfor(CCardExchange& session, unsigned char* record, std::uint32_t capacity,
                        std::uint32_t* total);
