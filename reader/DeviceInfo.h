// Button 1002 "设备信息": ATR, card information, card type and ATS in one log
// block, then the reader's description text in static 1004.
#pragma once

#include "reader/ReaderResult.h"

class CKovalenView;

struct CardType {
    const char* text;   // appended to the report, starts with CR LF
    bool wantsAts;      // ISO 14443-4 cards: the ATS is asked for
};

// The type of a card-information reply by its first two bytes, big-endian;
// a reply shorter than two bytes is of unknown type.
CardType ClassifyCardInfo(const unsigned char* reply, unsigned long length);

ReaderResult RunDeviceInfo(CKovalenView& view);
