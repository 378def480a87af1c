// The commands of the PC/SC test-card applet that reader makers run their
// transport tests with, and the answers they must get, byte for byte.
//   SELECT 00 A4 04 00 09 A0 00 00 00 66 03 01 B4 01 (older applet: ... B3 01)
//   case 1   00 10 00 00                       -> 90 00
//   case 2   00 20 P1 P2 Le                     -> P1P2 bytes 00 01 02 ... 90 00
//            00 56 00 00 02                     -> the last Ne, 2 bytes (01 00 for Le 00)
//   case 3   00 30 00 00 Lc data                -> 90 00
//            00 51 00 00 00                     -> the 255-byte buffer of the data
//                                                  received, then its length
//   case 4   00 40 P1 P2 Lc data Le             -> P1P2 bytes 00 01 02 ... 90 00
//   ext. 2   00 B0 P1 P2 00 Le Le               -> P1P2 bytes (mod 256), 90 00
//            00 56 00 00                        -> the last Ne, 2 bytes
//   ext. 3   00 D0 00 00 00 Lc Lc data          -> 90 00
//            00 54 00 00                        -> the length received, 2 bytes
//            00 53 00 00                        -> the first 256 bytes received
//   waiting  00 50 P1 P2                        -> 90 00 (the waiting counter)
//            00 11 00 00                        -> 90 00, late
// The buffer bytes after the data are what earlier commands left there:
// zero, or the pattern byte this run's longer data put at that place.
#pragma once

#include "qualify/CardLink.h"

#include <cstddef>
#include <string>

constexpr std::size_t kShortOutMax = 256;
constexpr std::size_t kShortInMax = 255;
constexpr std::size_t kExtendedMax = 65535;

ByteString TestAppletAid(int version);   // 2: ... B4 01, 1: ... B3 01
ByteString SelectTestApplet(int version);
ByteString Case1Command();
ByteString Case2Command(std::size_t count);            // 1..256
ByteString GetLeCommand(bool shortForm);               // with Le 02, or without
ByteString Case3Command(std::size_t count);            // 1..255
ByteString GetDataInCommand();
ByteString Case4Command(std::size_t in, std::size_t out);
ByteString Case2ExtendedCommand(std::size_t count);    // 1..65535
ByteString Case3ExtendedCommand(std::size_t count);    // 1..65535
ByteString GetExtendedLengthCommand();
ByteString GetExtendedDataInCommand();
ByteString SetWaitingCounterCommand(unsigned counter);  // 0..65535
ByteString Case1WaitingCommand();

// Each check returns "" when the answer is right, else the first fault in
// words ("byte 17 is 00, expected 11").
std::string CheckStatusOnly(const ByteString& answer);
std::string CheckPattern(const ByteString& answer, std::size_t count);
std::string CheckTwoBytes(const ByteString& answer, std::size_t value);
std::string CheckDataIn(const ByteString& answer, std::size_t count);
std::string CheckExtendedDataIn(const ByteString& answer, std::size_t count);

// The status word of an answer as "6700", or "no status word".
std::string StatusWordText(const ByteString& answer);
// A clean refusal of a length: a status word alone other than 90 00, or a
// PC/SC code that says the reader would not carry the exchange. A lost or
// reset card is no refusal.
bool IsRefusal(const CardExchange& exchange);
// The reason an exchange failed before its answer could be judged: the
// PC/SC code in words ("SCardTransmit 0x80100069 (card removed)"), "" when it came.
std::string ExchangeError(const CardExchange& exchange);
// True when the card is gone or was reset under the connection.
bool IsCardLost(LONG rc);
