// Button 1002 "设备信息": ATR, card information, card type and ATS in one log
// block, then the reader's description text in static 1004.
#pragma once

#include "reader/ReaderResult.h"

#include <optional>
#include <string>
#include <vector>

class CKovalenView;

struct CardType {
    const char* text;   // appended to the report, starts with CR LF
    bool wantsAts;      // ISO 14443-4 cards: the ATS is asked for
};

// The type of a card-information reply by its first two bytes, big-endian;
// a reply shorter than two bytes is of unknown type.
CardType ClassifyCardInfo(const unsigned char* reply, unsigned long length);

// What the device information read, as values for the front ends that
// show it otherwise than in the log (the command line's JSON). Each member
// is set once its call succeeded and holds what the log block shows.
struct DeviceInfoValues {
    std::optional<std::vector<unsigned char>> atr;   // "SCardGetAttrib:"
    std::optional<std::vector<unsigned char>> info;  // "Infor: ", the reply with its status
    std::optional<std::string> cardType;             // the type's words, without the line end
    // "ATS: ", the reply with its status; a card that gets no ATS command
    // shows the information reply again, and so does this.
    std::optional<std::vector<unsigned char>> ats;
};

// Connects, logs the block and sets static 1004; values, when given, are
// filled as the calls succeed.
ReaderResult RunDeviceInfo(CKovalenView& view, DeviceInfoValues* values = nullptr);
