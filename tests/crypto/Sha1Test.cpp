// SHA-1 argument handling and the 64-bit byte count.
#include "tests/crypto/VectorFile.h"

#include "crypto/Sha1.h"

#include <gtest/gtest.h>

namespace {

TEST(Sha1, ArgumentRules)
{
    Sha1Context context;
    Sha1Init(&context);
    EXPECT_EQ(Sha1Update(&context, nullptr, 0), 1);
    EXPECT_EQ(Sha1Update(&context, nullptr, 5), 0);
    EXPECT_EQ(context.countLow, 0u);
    unsigned char digest[20];
    EXPECT_EQ(Sha1Final(nullptr, digest), 0);
    EXPECT_EQ(Sha1Final(&context, digest), 1);
    EXPECT_EQ(ToHex(digest), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

// A count about to wrap: the carry must reach the high word and the
// encoded bit length must be the full 64-bit value. The expected digest is
// OpenSSL's for the same input with its context started at the same count
// (OpenSSL's SHA_CTX, whose count the EVP interface does not reach), and
// agrees with a separate SHA-1 written from FIPS 180-4.
TEST(Sha1, ByteCountCarriesIntoHighWord)
{
    const std::uint32_t startBytes = 0xFFFFFFC0u;   // a whole number of blocks
    Sha1Context ours;
    Sha1Init(&ours);
    ours.countLow = startBytes;

    Bytes data(150);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 5 + 3);
    Sha1Update(&ours, data.data(), 100);
    Sha1Update(&ours, data.data() + 100, 50);
    EXPECT_EQ(ours.countHigh, 1u);
    EXPECT_EQ(ours.countLow, 150u - 0x40u);

    unsigned char mine[20];
    Sha1Final(&ours, mine);
    EXPECT_EQ(ToHex(mine), "8CC3B3A1274C89C61D67F15A938B73B686ED4099");
}

} // namespace
