// The read worker's travel-document session: keys, send sequence counter and
// EF.COM flags over the card exchange every card operation goes through.
#pragma once

#include "mrtd/AccessReport.h"
#include "mrtd/DataGroups.h"
#include "mrtd/DocumentAccess.h"
#include "mrtd/Pace.h"
#include "mrtd/ReadSize.h"
#include "mrtd/SecureMessaging.h"
#include "reader/CardExchange.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int PASSPORT_ERR_CHALLENGE = 0x1200;
constexpr int PASSPORT_ERR_AUTH = 0x1201;
constexpr int PASSPORT_ERR_MRZ = 0x1202;
// PACE did not open the document and BAC was not to be tried: a wrong
// password (MRZ or CAN), Access=pace, or a CAN for a chip without PACE.
constexpr int PASSPORT_ERR_PACE = 0x1203;

constexpr unsigned EF_READ_CHUNK = READ_SIZE_SHORT;
// Largest file a growing read buffer is allowed to reach (a three-byte
// length in the file's header).
constexpr std::uint32_t PASSPORT_MAX_FILE = 0x1000000;

class RFPassport : public CCardExchange {
public:
    RFPassport();
    ~RFPassport() override;

    unsigned char m_keySeed[20]{};
    unsigned char m_kEnc[16]{};
    unsigned char m_kMac[16]{};
    unsigned char m_sessionSeed[16]{};
    unsigned char m_present[kLdsFiles.size()]{};   // by LdsFile number, from EF.COM
    std::string m_strCom;
    int m_bSecure = 0;

    int RF_Passport_Authenticate(const char* cMaCode);
    int RF_Passport_GetChallenge(unsigned char* rndIcc);
    int RF_Passport_MutualAuth(unsigned char* s, const unsigned char* kEnc, const unsigned char* kMac);

    // Reads a whole elementary file into buffer (capacity bytes); *length
    // receives the file's announced total length.
    int RF_Passport_ReadEF(unsigned short fileId, unsigned char* buffer, std::uint32_t* length,
                           std::uint32_t capacity = 65540);
    // The same into a buffer that grows to hold a larger file (up to
    // PASSPORT_MAX_FILE); it never shrinks.
    int RF_Passport_ReadEF(unsigned short fileId, std::vector<unsigned char>* buffer,
                           std::uint32_t* length);
    int RF_Passport_SelectEF(unsigned short fileId);
    int RF_Passport_ReadBinary(unsigned offset, unsigned count, unsigned char* destination);
    int RF_Passport_SmSelectEF(unsigned short fileId);
    int RF_Passport_SmReadBinary(unsigned offset, unsigned* count, unsigned char* destination);
    // READ BINARY with the odd INS (B1): offset in DO'54', data in DO'53',
    // for offsets beyond 0x7FFF; protected only.
    int RF_Passport_SmReadBinaryOdd(unsigned offset, unsigned* count, unsigned char* destination);

    // Opens the document: BAC, or PACE when EF.CardAccess offers it (see
    // mrtd/DocumentAccess.h). 0, a BAC code, or PASSPORT_ERR_PACE.
    int RF_Passport_Access(const char* password, AccessMode mode);
    // What the latest RF_Passport_Access did.
    const DocumentAccessReport& LastAccess() const { return m_access; }
    // What the PACE run of the latest access left (empty unless PACE opened
    // the document): ID_PICC and the chip authentication mapping's data.
    const PaceSessionFacts& LastPaceFacts() const { return m_paceFacts; }

    int RF_Passport_ParseCom(const unsigned char* com, std::uint32_t length);

    // One protected command: header CLA INS P1 P2 of its plain form, data
    // (at most SM_MAX_DATA bytes), le (0 none, 256 for 00). The result is
    // the transmit's status when it is not 9000; 1 when the response does
    // not verify or its plain data exceeds capacity (either ends the
    // session: SecureMessagingAborted), and 1 without sending once it has
    // ended; else the status the chip put in DO'99' (9000 without one).
    // The verified plain data goes to response. The counter advances once
    // for the command and once more for a response answered 9000.
    int RF_Passport_SmTransmit(const unsigned char header[4], const unsigned char* data,
                               unsigned dataLength, unsigned le, unsigned char* response,
                               unsigned capacity, unsigned* responseLength);

    // The same for up to SM_MAX_EXTENDED_DATA bytes of data, sent in the
    // extended length form when they do not fit a short command; a refusal
    // the chip protects (data objects with a status word other than 9000)
    // is verified and its DO'99' returned, so the session stays in step.
    int RF_Passport_SmTransmitLong(const unsigned char header[4], const unsigned char* data,
                                   unsigned dataLength, unsigned le, unsigned char* response,
                                   unsigned capacity, unsigned* responseLength);

    // The secure messaging in force: keys and counter of the latest
    // successful authentication (zero 3DES keys and counter before one).
    const CSecureMessaging& SecureMessaging() const { return *m_sm; }
    void SetSecureMessaging(std::unique_ptr<CSecureMessaging> sm)
    {
        m_sm = std::move(sm);
        m_bSmAborted = false;
    }
    // How large the protected file reads' chunks are (today's unless set).
    CReadSizePolicy& ReadSize() { return m_readSize; }
    // Before the access step of a card session: starts the read size anew
    // and, when it is auto, reads EF.ATR/INFO in plain and asks the reader
    // what it carries (ReadSizeProbe.cpp). Only auto sends anything.
    void ProbeReadSize();

    // A protected response did not verify (a wrong MAC, a malformed data
    // object): the session is over and protected commands are not sent.
    bool SecureMessagingAborted() const { return m_bSmAborted; }

private:
    // Wraps, sends and unwraps one protected command: the exchange's
    // status, 1 when it cannot be wrapped or the response does not verify,
    // or 0x9000 with what the response held in *out and plain.
    int SmTransceive(const unsigned char header[4], const unsigned char* data,
                     unsigned dataLength, unsigned le, unsigned char* plain, unsigned capacity,
                     SmResponse* out, bool extended = false, bool longResponse = false);
    // One protected READ BINARY (even or odd INS) asking for le bytes into
    // plain: as SmTransceive, and an extended read the chip refused inside
    // secure messaging ends with that status; 0x9000 when there is a
    // response to read.
    class ReadPlain;
    int SmReadChunk(const unsigned char header[4], const unsigned char* data, unsigned dataLength,
                    unsigned le, ReadPlain* plain, SmResponse* out);

    std::unique_ptr<CSecureMessaging> m_sm;
    bool m_bSmAborted = false;
    CReadSizePolicy m_readSize;
    std::vector<unsigned char> m_longResponse;   // room of an extended answer, kept for the session
    DocumentAccessReport m_access;
    PaceSessionFacts m_paceFacts;
    int Bac(const char* password);   // RF_Passport_Authenticate, recorded in m_access
    int ReadWholeFile(bool secure, unsigned short fileId, unsigned char* buffer,
                      std::uint32_t capacity, std::vector<unsigned char>* growable,
                      std::uint32_t* length);
    void NotifyFileProgress(std::uint32_t done, std::uint32_t total);
    // One READ BINARY, protected or plain; *count in: asked, out: obtained.
    int ReadChunk(bool secure, unsigned offset, unsigned* count, unsigned char* destination);
    // The chunk of a protected read at the session's read size; a refused
    // extended chunk is read again at today's size, which then holds for
    // the rest of the session.
    int ReadSizedChunk(unsigned offset, unsigned* count, unsigned char* destination);
    void NotifyNote(const std::string& text);
};
