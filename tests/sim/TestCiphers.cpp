/*
 * Extends the challenge with zeros to one SM4 block, encrypts it and XORs the two ciphertext
 * halves.
 */
#include "tests/sim/TestCiphers.h"

#include "tests/support/OpenSslOracle.h"

ByteVec Sm4FoldedCryptogram(const ByteVec& key, const ByteVec& challenge)
{
    ByteVec block = challenge;
    block.resize(16, 0);
    const ByteVec c = OracleSm4Ecb(true, key, block);
    ByteVec folded(8);
    for (int i = 0; i < 8; ++i)
        folded[i] = c[i] ^ c[i + 8];
    return folded;
}
