// Triple-DES secure messaging on our own DES and retail MAC.
#include "mrtd/SmDesSuite.h"

CDesSecureMessaging::CDesSecureMessaging(const unsigned char ksEnc[16],
                                         const unsigned char ksMac[16],
                                         const unsigned char ssc[SM_SSC_LENGTH])
    : CSecureMessaging({ksEnc, ksEnc + 16}, {ksMac, ksMac + 16}, {ssc, ssc + SM_SSC_LENGTH}),
      m_enc(ksEnc), m_mac(ksMac)
{
}

void CDesSecureMessaging::Encrypt(unsigned char* data, unsigned length)
{
    unsigned char chain[8] = {};
    TripleDesCbc(DES_ENCRYPT, chain, m_enc, length, data);
}

void CDesSecureMessaging::Decrypt(unsigned char* data, unsigned length)
{
    unsigned char chain[8] = {};
    TripleDesCbc(DES_DECRYPT, chain, m_enc, length, data);
}

int CDesSecureMessaging::Mac(const unsigned char* input, unsigned length, unsigned char mac[8])
{
    DesRetailMac(length, input, m_mac, mac);
    return 0;
}
