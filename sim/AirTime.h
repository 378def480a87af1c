// Radio time of one exchange at a given bit rate, and a precise wait.
//
// Frame model: every byte takes 10 bit periods on air (8 data bits plus
// parity or start/stop framing); every frame adds 4 bytes of framing (block
// header, two CRC bytes, SOF and EOF counted as one byte); every exchange
// adds a fixed 250 us turnaround (the card's frame delay time and the
// reader's firmware). Frames are 256 bytes both ways (FSC = FSD = 256), so
// a frame carries up to 253 bytes of an APDU (256 less the block header and
// the CRC). A longer APDU is chained: each further I-block costs its own
// framing, and each I-block but the last an R(ACK) of 4 framing bytes and
// one more turnaround. An exchange whose command and response each fit one
// frame costs what it always did.
#pragma once

#include <cstddef>
#include <ctime>

constexpr long kFrameOverheadBytes = 4;
constexpr long kBitsPerByte = 10;
constexpr long kTurnaroundNs = 250000;
constexpr long kFrameSize = 256;
constexpr std::size_t kFrameInfBytes = kFrameSize - 3;

// The bit rate a speed-limit code names (one nibble of the system
// parameters' speed byte: 0 = 106, 5 = 212, A = 424, F = 848 kbit/s); the
// codes between take the rate of the code below them.
int RateOfSpeedCode(unsigned code);

long long AirTimeNs(std::size_t commandBytes, std::size_t responseBytes, int rateKbps);

// The monotonic clock now.
timespec Now();
// Sleeps until start + ns on the monotonic clock (absolute deadline, so
// the time spent computing the response counts towards it).
void SleepUntil(const timespec& start, long long ns);
