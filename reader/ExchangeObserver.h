// What the card session tells an onlooker about its traffic: the time each
// transmit took, and how far the file being read has come. The session works
// the same with or without one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class CExchangeObserver {
public:
    virtual ~CExchangeObserver() = default;
    // One transmit has returned: the time spent inside it and the bytes
    // that came back (status word included; 0 when the transmit failed).
    virtual void OnExchange(std::chrono::steady_clock::duration elapsed, unsigned long received) = 0;
    // An elementary file read has done of its total bytes (header included).
    virtual void OnFileProgress(std::uint32_t done, std::uint32_t total) = 0;
    // Something the timing lines should tell: the read size chosen, or
    // given up. Ignored unless an onlooker wants it.
    virtual void OnNote(const std::string& /*text*/) {}
};
