// Our terminal's extended-length reads against the virtual chip's, in one
// process: the read-size probe, chunks past 0x7FFF on the odd INS, and the
// fall back to today's size when the chip refuses, after BAC (3DES) and
// after PACE (AES-256). The chip is on OpenSSL, the terminal's 3DES on our
// own ciphers; the sanitizer tree runs it too.
#include "tests/support/ScriptedCard.h"

#include "sim/DataSet.h"
#include "sim/Faults.h"
#include "sim/Options.h"
#include "sim/PassportChip.h"

#include <gtest/gtest.h>

namespace {

CardFunction OnDesk(CSimCard& chip)
{
    return [&chip](const Bytes& command) { return CardReply{SCARD_S_SUCCESS, chip.Process(command)}; };
}

const char* kCan = "318540";

// A face of 50,000 bytes: its last chunks lie past offset 0x7FFF.
Bytes LargeDg2()
{
    Bytes file = {0x75, 0x82, 0xC3, 0x50};
    for (unsigned i = 0; i < 50000; ++i)
        file.push_back(static_cast<unsigned char>(i * 31 + (i >> 8)));
    return file;
}

std::size_t ReadBinaryCount(const std::vector<Bytes>& commands)
{
    std::size_t count = 0;
    for (const Bytes& c : commands)
        count += c.size() > 1 && (c[1] == 0xB0 || c[1] == 0xB1) ? 1 : 0;
    return count;
}

} // namespace

TEST(ExtendedReadInterplay, EveryChunkSizeReadsTheFileWhole)
{
    FileMap files = BuiltInSpecimen();
    files[0x0102] = LargeDg2();
    const std::string mrz = MrzKeyFromDg1(files.at(0x0101));
    struct Case {
        const char* name;
        bool pace;
        const char* readSize;
        bool extendedChip;
        long refuseAfter;
        std::size_t reads;     // READ BINARY commands of the file: its header, then the chunks
        unsigned chunkAfter;   // the session's chunk once the file is read
    } cases[] = {
        {"BAC, today's size", false, "0", true, -1, 1 + 225, 223},
        {"BAC, auto on today's chip", false, "auto", false, -1, 1 + 225, 223},
        {"BAC, auto", false, "auto", true, -1, 1 + 1, 65494},
        {"PACE AES-256, auto", true, "auto", true, -1, 1 + 1, 65494},
        {"PACE AES-256, 20000 bytes past 7FFF", true, "20000", true, -1, 1 + 3, 20000},
        {"BAC, 20000 bytes, refused at the third chunk", false, "20000", true, 2, 1 + 2 + 1 + 45, 223},
        {"PACE AES-256, auto, refused at once", true, "auto", true, 0, 1 + 1 + 225, 223},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassportConfig config;
        config.files = files;
        config.mrzKey = mrz;
        if (c.pace) {
            config.pace.mode = PaceMode::Only;
            config.pace.can = kCan;
            config.pace.cipher = PaceCipherKind::Aes256;
        }
        config.extendedLength = c.extendedChip;
        config.extendedRefuseAfter = c.refuseAfter;
        if (c.extendedChip)
            config.files[0x2F01] = ExtendedLengthAtrInfo();
        VOptions options;
        CFaults faults(options);
        CPassportChip chip(std::move(config), &faults);
        chip.PowerOn();
        CScriptedCard passport(OnDesk(chip));
        ReadSizeSetting setting;
        ASSERT_TRUE(ParseReadSize(c.readSize, &setting));
        passport.ReadSize().Configure(setting);
        passport.ProbeReadSize();
        ASSERT_EQ(passport.RF_Passport_Access(c.pace ? kCan : mrz.c_str(), c.pace ? AccessMode::Pace : AccessMode::Bac),
                  0);
        passport.m_commands.clear();
        std::vector<unsigned char> dg2(1024);
        std::uint32_t length = 0;
        ASSERT_EQ(passport.RF_Passport_ReadEF(0x0102, &dg2, &length), 0);
        EXPECT_TRUE(Bytes(dg2.begin(), dg2.begin() + length) == files.at(0x0102));
        EXPECT_FALSE(passport.SecureMessagingAborted());
        EXPECT_EQ(ReadBinaryCount(passport.m_commands), c.reads);
        EXPECT_EQ(passport.ReadSize().Chunk(), c.chunkAfter);
    }
}
