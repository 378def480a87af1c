// Strong random bytes from getrandom(2), replaceable by tests.
#pragma once

#include <cstddef>
#include <cstdint>

class CRandomSource {
public:
    virtual ~CRandomSource() = default;
    virtual void Fill(std::uint8_t* out, std::size_t count) = 0;
};

CRandomSource& SystemRandom();              // getrandom(2)
CRandomSource& CurrentRandom();             // what the protocol code draws from
void SetRandomSource(CRandomSource* source); // nullptr restores SystemRandom()
