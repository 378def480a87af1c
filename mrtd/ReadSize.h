// How many bytes each protected READ BINARY of a file asks for: today's
// short chunks (the default), a fixed size, or the largest the chip and the
// reader both carry. The file read consults it for every chunk; the probe
// (ReadSizeProbe.cpp) tells it what the chip and the reader offer.
#pragma once

#include <string>

// The plain bytes a short protected READ BINARY asks for (its answer fits
// a short response APDU).
constexpr unsigned READ_SIZE_SHORT = 223;
// What secure messaging adds to a chunk in its answer: padding, DO'87' or
// DO'85' (with DO'53' inside) headers, DO'99', DO'8E'.
constexpr unsigned READ_SIZE_SM_OVERHEAD = 40;
// The largest chunk: its protected answer still fits Ne = 65536.
constexpr unsigned READ_SIZE_MAX = 65536 - READ_SIZE_SM_OVERHEAD;

enum class ReadSizeMode { Short, Fixed, Auto };

struct ReadSizeSetting {
    ReadSizeMode mode = ReadSizeMode::Short;
    unsigned size = 0;   // Fixed: the chunk size asked for
};

// "auto" (any case), "0" (today's size) or a chunk size 1..65535. False
// for anything else.
bool ParseReadSize(const std::string& text, ReadSizeSetting* setting);

class CReadSizePolicy {
public:
    void Configure(ReadSizeSetting setting) { m_setting = setting; }
    const ReadSizeSetting& Setting() const { return m_setting; }

    // A new card session: the fixed size, or today's until the probe.
    void BeginSession();
    // What the probe found: the longest response the chip answers
    // (EF.ATR/INFO) and the longest the reader carries, 0 for none.
    void SetLimits(unsigned chipResponse, unsigned readerResponse);
    // Data bytes the next protected READ BINARY asks for.
    unsigned Chunk() const { return m_chunk; }
    // A chunk above today's size was refused: today's size for the rest of
    // the session.
    void FallBack() { m_chunk = READ_SIZE_SHORT; }

private:
    ReadSizeSetting m_setting;
    unsigned m_chunk = READ_SIZE_SHORT;
};
