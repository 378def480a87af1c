// The terminal's random source fixed for a test, so its nonces and keys are
// known answers.
#pragma once

#include "platform/Random.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Random source that hands out fixed bytes in order, then zeros.
class CFixedRandom : public CRandomSource {
public:
    explicit CFixedRandom(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    void Fill(std::uint8_t* out, std::size_t count) override;

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_next = 0;
};

// Installs a fixed random source for one scope.
class CRandomScope {
public:
    explicit CRandomScope(std::vector<unsigned char> bytes) : m_source(std::move(bytes)) { SetRandomSource(&m_source); }
    ~CRandomScope() { SetRandomSource(nullptr); }

private:
    CFixedRandom m_source;
};
