/*
 * Exchanges the reader's system block over the card link and codes a rate as the block's speed
 * byte. A link error and an unexpected answer both return false with a text in reason, and a
 * failed read leaves block untouched.
 */
#include "qualify/ReaderParams.h"

#include "qualify/TestCardApplet.h"

#include "platform/FormatText.h"

#include <iterator>

bool ReadSystemBlock(CCardLink& link, ByteString* block, std::string* reason)
{
    const CardExchange exchange = link.Transmit({0xFF, 0x00, 0x05, 0x00, 0x00});
    if (exchange.rc != SCARD_S_SUCCESS) {
        *reason = ExchangeError(exchange);
        return false;
    }
    const ByteString& answer = exchange.answer;
    // Ten bytes must come back, with 90 00 at indexes 8 and 9; testing the size first keeps a
    // short answer from being indexed.
    if (answer.size() != kSystemBlockSize + 2 || answer[kSystemBlockSize] != 0x90 ||
        answer[kSystemBlockSize + 1] != 0x00) {
        *reason = "FF 00 05 00 00 answered " + HexOf(answer) + ", not 8 bytes and 9000";
        return false;
    }
    block->assign(answer.begin(), answer.begin() + kSystemBlockSize);
    return true;
}

bool WriteSystemBlock(CCardLink& link, const ByteString& block, std::string* reason)
{
    // The length byte is fixed at 8, so the caller must pass a block of exactly that size.
    const unsigned char header[] = {0xFF, 0x00, 0x05, 0x01, static_cast<unsigned char>(kSystemBlockSize)};
    ByteString command(std::begin(header), std::end(header));
    for (const unsigned char byte : block)
        command.push_back(byte);
    const CardExchange exchange = link.Transmit(command);
    if (exchange.rc != SCARD_S_SUCCESS) {
        *reason = ExchangeError(exchange);
        return false;
    }
    if (exchange.answer.size() < 2 || exchange.answer[exchange.answer.size() - 2] != 0x90 ||
        exchange.answer.back() != 0x00) {
        *reason = "FF 00 05 01 08 answered " + HexOf(exchange.answer);
        return false;
    }
    return true;
}

bool SpeedByteOf(int kbps, std::uint8_t* speed)
{
    // Both nibbles get the same code: 424 gives A for Type B and A for Type A. An unlisted rate
    // leaves speed unwritten.
    switch (kbps) {
    case 106: *speed = 0x00; return true;
    case 212: *speed = 0x55; return true;
    case 424: *speed = 0xAA; return true;
    case 848: *speed = 0xFF; return true;
    default: return false;
    }
}

std::string HexOf(const ByteString& bytes)
{
    std::string text;
    for (const unsigned char byte : bytes)
        text += FormatText("%02X", byte);
    return text;
}
