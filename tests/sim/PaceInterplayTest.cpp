// Our terminal's PACE against the virtual chip's, in one process: every
// standardised curve with every cipher, with the MRZ and with the CAN, then
// a protected read; the two sides share no code (the chip is on OpenSSL,
// the terminal's 3DES on our own ciphers).
#include "sim/CardFactory.h"
#include "sim/DataSet.h"
#include "sim/Faults.h"
#include "sim/Options.h"
#include "sim/PassportChip.h"

#include "mrtd/RFPassport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The passport exchange wired straight to a chip object.
class CChipOnDesk : public RFPassport {
public:
    explicit CChipOnDesk(CSimCard& chip) : m_chip(chip) {}

protected:
    long Transmit(const unsigned char* command, unsigned long commandLength, unsigned char* response,
                  unsigned long* responseLength) override
    {
        const Bytes answer = m_chip.Process(Bytes(command, command + commandLength));
        if (answer.size() > *responseLength)
            return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(response, answer.data(), answer.size());
        *responseLength = answer.size();
        return SCARD_S_SUCCESS;
    }

private:
    CSimCard& m_chip;
};

const char* kCan = "318540";

PassportConfig Chip(const FileMap& files, const std::string& mrz, PaceMode mode, int curve,
                    PaceCipherKind cipher)
{
    PassportConfig config;
    config.files = files;
    config.mrzKey = mrz;
    config.pace.mode = mode;
    config.pace.can = kCan;
    config.pace.curve = curve;
    config.pace.cipher = cipher;
    return config;
}

} // namespace

TEST(PaceInterplay, EveryCurveAndCipherOpensTheDocument)
{
    const FileMap files = BuiltInSpecimen();
    const std::string mrz = MrzKeyFromDg1(files.at(0x0101));
    for (int curve = 8; curve <= 18; ++curve) {
        for (PaceCipherKind cipher : {PaceCipherKind::Tdes, PaceCipherKind::Aes128,
                                      PaceCipherKind::Aes192, PaceCipherKind::Aes256}) {
            for (const std::string& password : {mrz, std::string(kCan)}) {
                SCOPED_TRACE("curve " + std::to_string(curve) + ", cipher " +
                             std::to_string(static_cast<int>(cipher)) + ", " + password);
                VOptions options;
                CFaults faults(options);
                CPassportChip chip(Chip(files, mrz, PaceMode::Only, curve, cipher), &faults);
                chip.PowerOn();
                CChipOnDesk passport(chip);
                ASSERT_EQ(passport.RF_Passport_Access(password.c_str(), AccessMode::Auto), 0);
                EXPECT_EQ(passport.SecureMessaging().KsEnc().size(),
                          cipher == PaceCipherKind::Aes192 ? 24u : cipher == PaceCipherKind::Aes256 ? 32u : 16u);
                std::vector<unsigned char> dg1(512);
                std::uint32_t length = 0;
                ASSERT_EQ(passport.RF_Passport_ReadEF(0x0101, dg1.data(), &length, 512), 0);
                EXPECT_EQ(Bytes(dg1.begin(), dg1.begin() + length), files.at(0x0101));
            }
        }
    }
}

TEST(PaceInterplay, WrongPasswordsAreRefusedWithoutBac)
{
    const FileMap files = BuiltInSpecimen();
    const std::string mrz = MrzKeyFromDg1(files.at(0x0101));
    std::string otherMrz = mrz;
    otherMrz[0] = otherMrz[0] == 'A' ? 'B' : 'A';
    for (const std::string& password : {std::string("318541"), otherMrz}) {
        SCOPED_TRACE(password);
        VOptions options;
        CFaults faults(options);
        CPassportChip chip(Chip(files, mrz, PaceMode::Both, 13, PaceCipherKind::Aes128), &faults);
        chip.PowerOn();
        CChipOnDesk passport(chip);
        EXPECT_EQ(passport.RF_Passport_Access(password.c_str(), AccessMode::Auto), PASSPORT_ERR_PACE);
    }
}
