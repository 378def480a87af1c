// SHA-1 argument handling and the 64-bit byte count.
#include "tests/crypto/VectorFile.h"

#include "crypto/Sha1.h"

#include <openssl/sha.h>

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
    EXPECT_EQ(ToHex(digest, 20), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

// A count about to wrap: the carry must reach the high word and the
// encoded bit length must be the full 64-bit value. OpenSSL's context,
// started at the same count (kept in bits there), is the reference.
TEST(Sha1, ByteCountCarriesIntoHighWord)
{
    const std::uint32_t startBytes = 0xFFFFFFC0u;   // a whole number of blocks
    Sha1Context ours;
    Sha1Init(&ours);
    ours.countLow = startBytes;

    SHA_CTX reference;
    SHA1_Init(&reference);
    const std::uint64_t startBits = std::uint64_t{startBytes} * 8;
    reference.Nl = static_cast<SHA_LONG>(startBits);
    reference.Nh = static_cast<SHA_LONG>(startBits >> 32);

    Bytes data(150);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 5 + 3);
    Sha1Update(&ours, data.data(), 100);
    Sha1Update(&ours, data.data() + 100, 50);
    SHA1_Update(&reference, data.data(), data.size());
    EXPECT_EQ(ours.countHigh, 1u);
    EXPECT_EQ(ours.countLow, 150u - 0x40u);

    unsigned char mine[20], theirs[20];
    Sha1Final(&ours, mine);
    SHA1_Final(theirs, &reference);
    EXPECT_EQ(ToHex(mine, 20), ToHex(theirs, 20));
}

} // namespace
