// The interface bytes of an ATR walked once, in order, for every reader of
// them: the decode and the card name's search for the historical bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

// One interface byte: TAi, TBi, TCi or TDi (kind 'A' to 'D') of level i.
struct AtrInterfaceByte {
    int level;
    char kind;
    unsigned value;
};

// Every TDi is followed.
constexpr int kEveryTd = 1 << 30;

// Walks the interface bytes after T0 (atr holds at least TS and T0), calling
// visit for each. TDi is followed for i up to lastTd; the TAi to TCi a
// followed TD announces are walked. The offset of the byte after the last
// one walked (the historical bytes when every TD is followed), or nothing
// when the ATR ends inside them.
std::optional<std::size_t> WalkAtrInterface(const unsigned char* atr, std::size_t length, int lastTd,
                                            const std::function<void(const AtrInterfaceByte&)>& visit);
