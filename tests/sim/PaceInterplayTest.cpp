// Our terminal's PACE against the virtual chip's, in one process: every
// standardised curve with every cipher, with the MRZ and with the CAN, then
// a protected read; the two sides share no code (the chip is on OpenSSL,
// the terminal's 3DES on our own ciphers).
#include "tests/support/ScriptedCard.h"

#include "sim/CardFactory.h"
#include "sim/DataSet.h"
#include "sim/Faults.h"
#include "sim/Options.h"
#include "sim/PassportChip.h"

#include <gtest/gtest.h>

namespace {

// The chip object as the scripted card: the passport exchange wired straight to it.
CardFunction OnDesk(CSimCard& chip)
{
    return [&chip](const Bytes& command) { return CardReply{SCARD_S_SUCCESS, chip.Process(command)}; };
}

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
                CScriptedCard passport(OnDesk(chip));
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
        CScriptedCard passport(OnDesk(chip));
        EXPECT_EQ(passport.RF_Passport_Access(password.c_str(), AccessMode::Auto), PASSPORT_ERR_PACE);
    }
}
