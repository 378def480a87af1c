// Basic Access Control against the chip: challenge, mutual authentication,
// session keys and the starting send sequence counter.
#include "mrtd/Bac.h"
#include "mrtd/RFPassport.h"
#include "mrtd/SmDesSuite.h"

#include "crypto/Des.h"
#include "crypto/Sha1.h"
#include "platform/Random.h"

#include <cstring>

namespace {

// Opens a chip with keys derived from its MRZ text and leaves secure messaging running under new
// session keys. RF_Passport_Authenticate drives the run: it derives the static keys, draws its own
// random values, fetches the chip's challenge and then has the values exchanged under encryption
// and a MAC. The 32-byte buffer s carries the plain command data into RF_Passport_MutualAuth and
// the chip's plain answer out of it. A copy of what was sent is therefore kept for the echo check,
// the session seed and the counter.
constexpr unsigned char kSelectApplication[] = {0x00, 0xA4, 0x04, 0x0C, 0x07, 0xA0, 0x00,
                                                0x00, 0x02, 0x47, 0x10, 0x01};
constexpr unsigned char kGetChallenge[] = {0x00, 0x84, 0x00, 0x00, 0x08};
constexpr unsigned char kMutualAuthHeader[] = {0x00, 0x82, 0x00, 0x00, 0x28};
constexpr unsigned char kPadBlock[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};

constexpr unsigned RND_LENGTH = 8;
constexpr unsigned S_LENGTH = 32;
constexpr unsigned MAC_LENGTH = 8;

// Retail MAC over 32 bytes of cryptogram followed by one padding block.
void MacCryptogram(const unsigned char* cryptogram, const unsigned char* kMac, unsigned char* mac)
{
    // The cryptogram already fills whole blocks, but the padding block is still required, so the
    // MAC covers 32 + 8 = 40 bytes.
    unsigned char input[S_LENGTH + 8];
    std::memcpy(input, cryptogram, S_LENGTH);
    std::memcpy(input + S_LENGTH, kPadBlock, sizeof kPadBlock);
    DesRetailMac(sizeof input, input, kMac, mac);
}

} // namespace

// Selects the passport application before asking for the challenge. Returns 0x9000 on success, the
// failing exchange's status, or 1 when the answer is too short.
int RFPassport::RF_Passport_GetChallenge(unsigned char* rndIcc)
{
    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    int status = PassportExchange(kSelectApplication, sizeof kSelectApplication, response, &length);
    if (status != 0x9000)
        return status;
    status = PassportExchange(kGetChallenge, sizeof kGetChallenge, response, &length);
    if (status != 0x9000)
        return status;
    // The two extra bytes are the status word that ends the response.
    if (length < RND_LENGTH + 2)
        return 1;
    std::memcpy(rndIcc, response, RND_LENGTH);
    return status;
}

// s is replaced only after the chip's MAC has been verified; on failure it still holds the
// caller's plain values.
int RFPassport::RF_Passport_MutualAuth(unsigned char* s, const unsigned char* kEnc,
                                       const unsigned char* kMac)
{
    // 5 header bytes, 32 of cryptogram, 8 of MAC and 1 for the expected length: 46 in all.
    unsigned char command[sizeof kMutualAuthHeader + S_LENGTH + MAC_LENGTH + 1];
    unsigned char* eIfd = command + sizeof kMutualAuthHeader;
    std::memcpy(command, kMutualAuthHeader, sizeof kMutualAuthHeader);
    std::memcpy(eIfd, s, S_LENGTH);
    unsigned char chain[8] = {};
    // Encrypts in place. The MAC below is taken over the ciphertext, so this call has to come
    // first.
    TripleDesCbc(DES_ENCRYPT, chain, kEnc, S_LENGTH, eIfd);
    MacCryptogram(eIfd, kMac, eIfd + S_LENGTH);
    command[sizeof command - 1] = 0x28;

    unsigned char response[PASSPORT_RESPONSE_SIZE];
    unsigned long length = 0;
    int status = PassportExchange(command, sizeof command, response, &length);
    if (status != 0x9000)
        return status;

    unsigned char mac[MAC_LENGTH];
    if (length < S_LENGTH + MAC_LENGTH + 2)
        return PASSPORT_ERR_AUTH;
    // The MAC is checked before anything is decrypted, so an altered answer never reaches s.
    MacCryptogram(response, kMac, mac);
    if (SmCompareMac(mac, response + S_LENGTH, MAC_LENGTH) != 0)
        return PASSPORT_ERR_AUTH;

    // The answer is a CBC chain of its own and starts from a zero vector again.
    std::memset(chain, 0, sizeof chain);
    TripleDesCbc(DES_DECRYPT, chain, kEnc, S_LENGTH, response);
    std::memcpy(s, response, S_LENGTH);
    explicit_bzero(response, sizeof response);
    return status;
}

int RFPassport::RF_Passport_Authenticate(const char* cMaCode)
{
    m_bSecure = 1;
    char keyString[BAC_KEY_STRING_LENGTH + 1];
    if (BacBuildKeyString(cMaCode, keyString) != 0)
        return PASSPORT_ERR_MRZ;

    Sha1Digest(reinterpret_cast<const unsigned char*>(keyString), m_keySeed, BAC_KEY_STRING_LENGTH);
    BacDeriveKeys(m_keySeed, m_kEnc, m_kMac);
    explicit_bzero(keyString, sizeof keyString);

    // S = RND.IFD || RND.ICC || K.IFD; the draws are fresh for every call.
    unsigned char s[S_LENGTH];
    unsigned char* rndIfd = s;
    unsigned char* rndIcc = s + RND_LENGTH;
    unsigned char* kIfd = s + 2 * RND_LENGTH;
    CurrentRandom().Fill(rndIfd, RND_LENGTH);
    CurrentRandom().Fill(kIfd, 16);

    if (RF_Passport_GetChallenge(rndIcc) != 0x9000)
        return PASSPORT_ERR_CHALLENGE;

    unsigned char sent[S_LENGTH];
    // RF_Passport_MutualAuth overwrites s, and our own values are still needed afterwards.
    std::memcpy(sent, s, S_LENGTH);
    int status = RF_Passport_MutualAuth(s, m_kEnc, m_kMac);
    int result = status;
    if (status == 0x9000) {
        // s now holds R = RND.ICC' || RND.IFD' || K.ICC.
        if (std::memcmp(s + RND_LENGTH, sent, RND_LENGTH) != 0) {
            // The chip has to return our random value; an answer recorded in an earlier run would
            // carry another one.
            result = PASSPORT_ERR_AUTH;
        } else {
            // Both sides' key halves enter the seed, so neither side fixes the session keys alone.
            for (int i = 0; i < 16; ++i)
                m_sessionSeed[i] = sent[2 * RND_LENGTH + i] ^ s[2 * RND_LENGTH + i];
            unsigned char ksEnc[16];
            unsigned char ksMac[16];
            unsigned char ssc[SM_SSC_LENGTH];
            BacDeriveKeys(m_sessionSeed, ksEnc, ksMac);
            // The counter starts as the last four bytes of RND.ICC (sent[12] to sent[15]), then
            // the last four of RND.IFD (sent[4] to sent[7]).
            std::memcpy(ssc, sent + RND_LENGTH + 4, 4);
            std::memcpy(ssc + 4, sent + 4, 4);
            SetSecureMessaging(std::make_unique<CDesSecureMessaging>(ksEnc, ksMac, ssc));
            explicit_bzero(ksEnc, sizeof ksEnc);
            explicit_bzero(ksMac, sizeof ksMac);
            // Success is reported as 0, not as the 0x9000 that the two steps return.
            result = 0;
        }
    }
    explicit_bzero(s, sizeof s);
    explicit_bzero(sent, sizeof sent);
    return result;
}
