// The read worker's card session: keys, send sequence counter, EF.COM flags,
// and the exchange primitive every card operation goes through.
#pragma once

#include "mrtd/ExchangeObserver.h"

#include <PCSC/winscard.h>

#include <cstdint>
#include <string>

constexpr int PASSPORT_ERR_CHALLENGE = 0x1200;
constexpr int PASSPORT_ERR_AUTH = 0x1201;
constexpr int PASSPORT_ERR_MRZ = 0x1202;

constexpr unsigned EF_READ_CHUNK = 223;
// Room every response buffer of the exchange must have.
constexpr unsigned long PASSPORT_RESPONSE_SIZE = 512;

class RFPassport {
public:
    RFPassport();
    virtual ~RFPassport();
    RFPassport(const RFPassport&) = delete;
    RFPassport& operator=(const RFPassport&) = delete;

    unsigned char* m_sendBuf;          // 1024 bytes, identity-card command
    unsigned char* m_recvBuf;          // 1024 bytes, identity-card response
    SCARDHANDLE* m_phCard = nullptr;   // borrowed: the connection in use
    unsigned char m_keySeed[20]{};
    unsigned char m_kEnc[16]{};
    unsigned char m_kMac[16]{};
    unsigned char m_sessionSeed[16]{};
    unsigned char m_ksEnc[16]{};
    unsigned char m_ksMac[16]{};
    unsigned char m_ssc[8]{};
    unsigned char m_present[18]{};
    std::string m_strCom;
    int m_bSecure = 0;
    CExchangeObserver* m_pObserver = nullptr;   // borrowed; told of every transmit

    // One transmit: PC/SC error code, 1 for fewer than 2 bytes, else SW1SW2.
    // *responseLength is set to 512 before the call.
    int PassportExchange(const unsigned char* command, unsigned long commandLength,
                         unsigned char* response, unsigned long* responseLength);

    int RF_Passport_Authenticate(const char* cMaCode);
    int RF_Passport_GetChallenge(unsigned char* rndIcc);
    int RF_Passport_MutualAuth(unsigned char* s, const unsigned char* kEnc, const unsigned char* kMac);

    // Reads a whole elementary file into buffer (capacity bytes); *length
    // receives the file's announced total length.
    int RF_Passport_ReadEF(unsigned short fileId, unsigned char* buffer, std::uint32_t* length,
                           std::uint32_t capacity = 65540);
    int RF_Passport_SelectEF(unsigned short fileId);
    int RF_Passport_ReadBinary(unsigned offset, unsigned count, unsigned char* destination);
    int RF_Passport_SmSelectEF(unsigned short fileId);
    int RF_Passport_SmReadBinary(unsigned offset, unsigned* count, unsigned char* destination);

    int RF_Passport_ParseCom(const unsigned char* com, std::uint32_t length);

protected:
    // The one place a command reaches the card: SCardTransmit on *m_phCard.
    // Tests override it to replay a scripted card and record the commands.
    virtual long Transmit(const unsigned char* command, unsigned long commandLength,
                          unsigned char* response, unsigned long* responseLength);

private:
    void NotifyFileProgress(std::uint32_t done, std::uint32_t total);
    // Sends one protected command (header, data objects, DO'8E', Le 00) and
    // verifies the response MAC: the exchange's status, 1 for a bad MAC, or
    // 0x9000 with the verified response in response/length.
    int SmTransceive(const unsigned char* header, const unsigned char* objects,
                     unsigned objectsLength, unsigned char* response, unsigned long* length);
    // One READ BINARY, protected or plain; *count in: asked, out: obtained.
    int ReadChunk(bool secure, unsigned offset, unsigned* count, unsigned char* destination);
};
