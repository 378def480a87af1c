// The random source the protocol code draws from, and its replacement.
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CCountingSource : public CRandomSource {
public:
    void Fill(std::uint8_t* out, std::size_t count) override
    {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = m_next++;
    }
    std::uint8_t m_next = 1;
};

TEST(Random, InjectedSourceIsUsedUntilRestored)
{
    CCountingSource fixed;
    SetRandomSource(&fixed);
    std::vector<std::uint8_t> bytes(4);
    CurrentRandom().Fill(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    SetRandomSource(nullptr);
    EXPECT_EQ(&CurrentRandom(), &SystemRandom());
}

TEST(Random, SystemSourceFillsLargeRequests)
{
    // Larger than one getrandom call hands out at once (32 MiB - 1).
    std::vector<std::uint8_t> a(33 * 1024 * 1024, 0), b(64, 0);
    SystemRandom().Fill(a.data(), a.size());
    SystemRandom().Fill(b.data(), b.size());
    // A run of 64 zero bytes at the end would mean the tail was never filled.
    EXPECT_NE(std::vector<std::uint8_t>(a.end() - 64, a.end()), std::vector<std::uint8_t>(64, 0));
    EXPECT_NE(std::vector<std::uint8_t>(a.begin(), a.begin() + 64), b);
}

} // namespace
