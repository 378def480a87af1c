// A Type A CPU card for script tests: GET CHALLENGE, INTERNAL AUTHENTICATE
// (triple DES), an external authenticate checked in triple DES or SM4, and
// a table of fixed command/response pairs.
#pragma once

#include "sim/Options.h"
#include "sim/SimCard.h"

#include <map>
#include <optional>

struct CpuConfig {
    Bytes tdesKey;                 // 16 bytes
    Bytes sm4Key;                  // 16 bytes
    Bytes authHeader;              // 5 bytes
    CpuAuthAlg alg = CpuAuthAlg::Tdes;
    std::map<Bytes, Bytes> table;  // exact command -> response
};

class CCpuCard : public CSimCard {
public:
    explicit CCpuCard(CpuConfig config) : m_config(std::move(config)) {}

    void PowerOn() override { m_challenge.reset(); }
    Bytes CardInfo() const override { return {0xA0, 0x00, 0x04, 0x4B, 0x56, 0x43, 0x31}; }
    Bytes Ats() const override { return {0x05, 0x78, 0x80, 0x70, 0x02}; }
    std::uint16_t CardName() const override { return 0xA000; }
    bool TypeB() const override { return false; }
    Bytes Process(const Bytes& command) override;

private:
    Bytes ExternalAuthenticate(const Bytes& command);

    CpuConfig m_config;
    std::optional<Bytes> m_challenge;
};

// The cryptograms the card accepts for a challenge.
Bytes TdesCryptogram(const Bytes& key16, const Bytes& challenge8);
Bytes Sm4Cryptogram(const Bytes& key16, const Bytes& challenge8);

// Lines "COMMANDHEX = RESPONSEHEX"; blank lines and lines starting with
// '#' or ';' are skipped. False with a message naming the bad line.
bool LoadApduTable(const std::string& path, std::map<Bytes, Bytes>* table, std::string* error);
