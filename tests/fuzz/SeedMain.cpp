// Writes the seed inputs of the harnesses from the sample data:
//   kovalen-fuzz-seeds DATA_DIR OUT_DIR [KEPT_CORPUS_DIR]
// A passport seed is what the read worker asked of a chip holding a data
// set (recorded by running the worker against it); an access seed likewise
// what the access step and its reads asked of the scripted chip with PACE
// (each cipher) or BAC; an identity-card seed is a record in chunks; the
// others are small exchanges written out here. The seeds that reach a file
// past 32 KiB in a few hundred bytes (fill records) are written to
// KEPT_CORPUS_DIR as well when it is given (tests/fuzz/corpus: they are kept).
// Or turns an exchange log of the virtual reader into one seed (the ATR,
// then every response; with FILE, its bytes as the record after the ATR,
// as the script harness takes the script):
//   kovalen-fuzz-seeds --from-log LOG OUT_FILE [FILE]
#include "tests/fuzz/FuzzAccess.h"
#include "tests/fuzz/FuzzSession.h"
#include "tests/support/Hex.h"

#include "sim/Atr.h"
#include "sim/DataSet.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kCardNamePassport = 0xA000;
constexpr std::uint16_t kCardNameIdCard = 0xB100;
constexpr std::size_t kIdCardChunk = 240;

void WriteSeed(const fs::path& dir, const std::string& name, const Bytes& seed)
{
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

bool LoadFiles(const fs::path& dataSet, FileMap* files)
{
    std::string error;
    return LoadDataSet(dataSet.string(), files, &error);
}

// A whole read of the worker, BAC opening the document.
Bytes PassportSeed(const FileMap& files, bool fill = false)
{
    Bytes seed;
    AppendRecord(&seed, PcscAtr(kCardNamePassport, false));
    CFilePayloads payloads(files, &seed, fill);
    ServePassport(PcscAtr(kCardNamePassport, false), &payloads);
    RunOneRead();
    return seed;
}

// The access step and its reads against the chip the control names.
Bytes AccessSeed(const FileMap& files, const AccessControl& control, bool fill = false)
{
    Bytes seed;
    AppendRecord(&seed, PcscAtr(kCardNamePassport, false));
    AppendRecord(&seed, AccessControlRecord(control));
    CFilePayloads payloads(files, &seed, fill);
    ServeAccessChip(PcscAtr(kCardNamePassport, false), control, &payloads);
    RunAccess(control);
    return seed;
}

AccessControl Pace(PaceCipherKind cipher, int curve, bool can = false, bool paceOnly = false,
                   PaceMappingKind mapping = PaceMappingKind::Generic)
{
    AccessControl control;
    control.pace = true;
    control.bac = !paceOnly;
    control.can = can;
    control.paceOnly = paceOnly;
    control.cipher = cipher;
    control.curve = curve;
    control.mapping = mapping;
    return control;
}

// The reads past 32 KiB with fill records: the access step's first file
// (past 64 KiB once, a three-byte length and offset) under each cipher and
// mapping after PACE and after BAC, and the worker's DG2 (EF.COM listing
// DG2 alone).
void LargeFileSeeds(const fs::path& out, const fs::path& kept)
{
    const FileMap com = {{0x011E, LargeFile(0x60, 0x8100)}};
    const struct {
        const char* name;
        AccessControl control;
        FileMap files;
    } access[] = {
        {"pace-3des-past-32k", Pace(PaceCipherKind::Tdes, 12), com},
        {"pace-aes128-past-32k", Pace(PaceCipherKind::Aes128, 13, true), com},
        {"pace-aes192-past-32k", Pace(PaceCipherKind::Aes192, 9), com},
        {"pace-aes256-past-32k", Pace(PaceCipherKind::Aes256, 17, false, true), com},
        {"bac-past-32k", AccessControl{.bac = true}, com},
        {"pace-aes128-past-64k", Pace(PaceCipherKind::Aes128, 10), {{0x011E, LargeFile(0x60, 0x10100)}}},
        {"pace-im-aes256-past-32k", Pace(PaceCipherKind::Aes256, 11, false, false, PaceMappingKind::Integrated), com},
        {"pace-cam-aes128-past-32k",
         Pace(PaceCipherKind::Aes128, 12, false, true, PaceMappingKind::ChipAuthentication), com},
        {"pace-dh-gm-3des-past-32k", Pace(PaceCipherKind::Tdes, 0, true), com},
        {"pace-dh-im-aes192-past-32k", Pace(PaceCipherKind::Aes192, 2, false, false, PaceMappingKind::Integrated),
         com},
    };
    for (const auto& [name, control, files] : access) {
        const Bytes seed = AccessSeed(files, control, true);
        WriteSeed(out / "access", name, seed);
        if (!kept.empty())
            WriteSeed(kept / "access", name, seed);
    }
    const Bytes seed = PassportSeed({{0x011E, EfComListing({0x75})}, {0x0102, LargeFile(0x75, 0x8100)}}, true);
    WriteSeed(out / "passport_cycle", "dg2-past-32k", seed);
    if (!kept.empty())
        WriteSeed(kept / "passport_cycle", "dg2-past-32k", seed);
}

bool IdCardSeed(const fs::path& recordFile, Bytes* seed)
{
    std::ifstream in(recordFile, std::ios::binary);
    const Bytes record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (record.size() < 6)
        return false;
    AppendRecord(seed, PcscAtr(kCardNameIdCard, true));
    for (std::size_t offset = 0; offset < record.size(); offset += kIdCardChunk) {
        Bytes chunk(record.begin() + static_cast<long>(offset),
                    record.begin() + static_cast<long>(std::min(record.size(), offset + kIdCardChunk)));
        AppendStatus(&chunk, 0x9000);
        AppendRecord(seed, chunk);
    }
    return true;
}

Bytes Records(std::initializer_list<Bytes> records)
{
    Bytes seed;
    for (const Bytes& record : records)
        AppendRecord(&seed, record);
    return seed;
}

// A chip played by the input whose EF.CardAccess (in the long length form)
// offers AES-128 on two curves, so MSE:Set AT names the parameter ID; it
// answers the nonce step and nothing after it.
Bytes TwoCurvesSeed()
{
    const Bytes infos = Hex("3012060A04007F0007020204020202010202010D 3012060A04007F0007020204020202010202010C");
    Bytes file = {0x31, 0x82, 0x00, static_cast<unsigned char>(infos.size())};
    file.insert(file.end(), infos.begin(), infos.end());
    Bytes rest(file.begin() + 4, file.end());
    AppendStatus(&rest, 0x9000);
    return Records({PcscAtr(kCardNamePassport, false), Bytes{0x00}, Hex("9000"), Hex("31820028 9000"), rest,
                    Hex("9000"), Hex("7C12801095A3A016522EE98D01E76CB6B98B42C3 9000")});
}

void SmallSeeds(const fs::path& out)
{
    const Bytes ok = StatusOnly(0x9000);
    // BAC: R = RND.ICC || RND.IFD || K.ICC as the chip would answer it.
    WriteSeed(out / "bac", "icao-nonces",
              Records({PlainAtr(), ok, Hex("4608F91988702212 9000"),
                       Hex("4608F91988702212 781723860C06C226 0B4F80323EB3191CB04970CB4052790B 9000")}));
    WriteSeed(out / "reader_replies", "virtual-reader",
              Records({PcscAtr(kCardNamePassport, false), Hex("A000 9000"), Hex("0578807002 9000"),
                       TextBytes(std::string("Virtual PCD reader V1.0\0\x90\0", 26)), Hex("0001000A000350A8 9000"),
                       Hex("880000CF0F3F550A0000008F0F3F5538 9000")}));
    WriteSeed(out / "script", "apdu-and-auth",
              Records({PlainAtr(),
                       TextBytes("// select the master file\r\n00A40000023F00 SW:9000\r\n"
                                 "_Ex_auth(0082000008,404142434445464748494A4B4C4D4E4F)\r\n"
                                 "_In_auth(0102030405060708)\r\n"
                                 "_Ex_authSM4(0082000010,404142434445464748494A4B4C4D4E4F)\r\n"),
                       Hex("6F0A84013F00A5054F034B5643 9000"), Hex("0102030405060708 9000"), ok,
                       Hex("1122334455667788 9000"), Hex("0102030405060708 9000"), ok}));
    WriteSeed(out / "files", "specimen",
              Records({TextBytes("L898902C3674081221204159\r\nP<UTOERIKSSON<<ANNA<MARIA\r\n// note\r\nRecv:x\r\n"),
                       TextBytes("[RFChip]\r\n30=FM17522\r\n[ScriptPath]\r\nOpen New Files=new\r\na.cos=/tmp/a.cos\r\n"),
                       TextBytes("L898902C<3UTO6908061F9406236ZE184226B<<<<<14"), TextBytes("00 a4 04 0C\t02 3F00"),
                       TextBytes("_Ex_auth(0082000008, 404142434445464748494A4B4C4D4E4F)"), TextBytes("(),")}));
}

Bytes ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "# atr HEX" gives the ATR, each "< HEX" a response.
int SeedFromExchangeLog(const fs::path& log, const fs::path& out, const char* insert)
{
    std::ifstream in(log);
    Bytes atr;
    std::vector<Bytes> responses;
    for (std::string line; std::getline(in, line);) {
        Bytes bytes;
        if (line.rfind("# atr ", 0) == 0 && atr.empty() && ParseHex(line.substr(6), &bytes))
            atr = bytes;
        else if (line.rfind("< ", 0) == 0 && ParseHex(line.substr(2), &bytes))
            responses.push_back(bytes);
    }
    if (responses.empty()) {
        std::fprintf(stderr, "kovalen-fuzz-seeds: no responses in %s\n", log.c_str());
        return 1;
    }
    Bytes seed;
    AppendRecord(&seed, atr);
    if (insert != nullptr)
        AppendRecord(&seed, ReadFileBytes(insert));
    for (const Bytes& response : responses)
        AppendRecord(&seed, response);
    WriteSeed(out.parent_path(), out.filename().string(), seed);
    return 0;
}

} // namespace

// Extended Access Control after each access step: a small chip with DG14
// naming the computed chip authentication key, EF.CVCA naming the worked
// example's CVCA, and DG3 and DG4; chip authentication computed, or its
// answers from payloads; and terminal authentication after PACE's chip
// authentication mapping (whose key is DG14's). Small: kept as well.
void EacSeeds(const fs::path& out, const fs::path& kept)
{
    const FileMap files = FuzzEacFiles();
    AccessControl bac{.bac = true};
    bac.eac = true;
    AccessControl bacPayloads = bac;
    bac.caComputed = true;
    AccessControl pace = Pace(PaceCipherKind::Aes128, 13);
    pace.eac = true;
    pace.caComputed = true;
    AccessControl paceCam = Pace(PaceCipherKind::Aes128, 13, false, true, PaceMappingKind::ChipAuthentication);
    paceCam.eac = true;
    const std::pair<const char*, AccessControl> seeds[] = {
        {"eac-bac-ca-ta", bac},
        {"eac-bac-ca-answers", bacPayloads},
        {"eac-pace-aes128-ca-ta", pace},
        {"eac-pace-cam-ta", paceCam},
    };
    for (const auto& [name, control] : seeds) {
        const Bytes seed = AccessSeed(files, control);
        WriteSeed(out / "access", name, seed);
        if (!kept.empty())
            WriteSeed(kept / "access", name, seed);
    }
}

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--from-log")
        return SeedFromExchangeLog(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kovalen-fuzz-seeds DATA_DIR OUT_DIR [KEPT_CORPUS_DIR]\n"
                             "       kovalen-fuzz-seeds --from-log LOG OUT_FILE [FILE]\n");
        return 2;
    }
    const fs::path data = fs::absolute(argv[1]);
    const fs::path out = fs::absolute(argv[2]);
    const fs::path kept = argc > 3 ? fs::absolute(argv[3]) : fs::path();
    EnterScratchDirectory();
    FileMap files;
    for (const char* set : {"passport", "passport-j2k", "passport-jp2", "icao-example", "passport-large"}) {
        if (LoadFiles(data / set, &files))
            WriteSeed(out / "passport_cycle", set, PassportSeed(files));
    }
    // PACE with every cipher and mapping (the specimen, and the large one for
    // DG2 past 0x7FFF under AES), and BAC, through the access harness.
    const std::pair<const char*, AccessControl> access[] = {
        {"pace-3des-p192-mrz", Pace(PaceCipherKind::Tdes, 8)},
        {"pace-aes128-bp256-can", Pace(PaceCipherKind::Aes128, 13, true)},
        {"pace-aes192-p384-pace-only", Pace(PaceCipherKind::Aes192, 15, false, true)},
        {"pace-im-aes128-p256", Pace(PaceCipherKind::Aes128, 12, false, false, PaceMappingKind::Integrated)},
        {"pace-cam-aes256-bp256-can", Pace(PaceCipherKind::Aes256, 13, true, false, PaceMappingKind::ChipAuthentication)},
        {"pace-dh-gm-aes128-1", Pace(PaceCipherKind::Aes128, 1)},
        {"bac-only", AccessControl{.bac = true}},
    };
    if (LoadFiles(data / "passport", &files)) {
        for (const auto& [name, control] : access)
            WriteSeed(out / "access", name, AccessSeed(files, control));
    }
    if (LoadFiles(data / "passport-large", &files))
        WriteSeed(out / "access", "pace-aes256-p521-large", AccessSeed(files, Pace(PaceCipherKind::Aes256, 18)));
    LargeFileSeeds(out, kept);
    EacSeeds(out, kept);
    WriteSeed(out / "access", "two-curves-long-length", TwoCurvesSeed());
    if (!kept.empty())
        WriteSeed(kept / "access", "two-curves-long-length", TwoCurvesSeed());
    for (const char* record : {"idcard-resident.bin", "idcard-permit-j.bin", "idcard-foreign-i.bin"}) {
        Bytes seed;
        if (IdCardSeed(data / record, &seed))
            WriteSeed(out / "idcard_cycle", fs::path(record).stem().string(), seed);
    }
    SmallSeeds(out);
    return 0;
}
