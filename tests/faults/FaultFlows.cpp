/*
 * Supplies the runs for fault injection and derives from a clean run where faults can be placed.
 * PrepareWorkDir fills a run's directory before the start; BaselineOf needs it afterwards, with
 * the pictures still there. Command positions are counted from the exchange log, except the end of
 * the DG1 read, which is computed from the specimen's file sizes.
 */
#include "tests/faults/FaultFlows.h"

#include "tests/support/ScratchDir.h"
#include "tests/support/VReader.h"

#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kChunk = 223;   // plain bytes per READ BINARY after the header

const char* const kScript =
    "// the three authentication statements and a checked command\r\n"
    "_In_auth(0102030405060708)\r\n"
    "_Ex_auth(0082000008,404142434445464748494A4B4C4D4E4F)\r\n"
    "_Ex_authSM4(0082000008,0123456789ABCDEFFEDCBA9876543210)\r\n"
    "00A40000023F00 SW:9000\r\n";

std::string SpecimenKey()
{
    std::string key = ReadWhole(fs::path(CVirtualReader::DataDir()) / "passport" / "MRZ.txt");
    return key.substr(0, 24);
}

// Commands that read one elementary file: SELECT, the 4-byte header, then
// chunks from the end of the header.
unsigned CommandsFor(const std::string& file)
{
    // Expects a one-byte tag before the length byte. 0x82 announces two more length bytes, 0x81
    // one. A 500-byte file with 0x82 has 496 bytes after the header, hence 3 chunks and 5
    // commands.
    const auto lengthByte = static_cast<unsigned char>(file[1]);
    const unsigned header = lengthByte == 0x82 ? 4 : lengthByte == 0x81 ? 3 : 2;
    return 2 + (static_cast<unsigned>(file.size()) - header + kChunk - 1) / kChunk;
}

} // namespace

// Plain text instead of image data, so a run that shows such a file without writing its own is
// recognised by the bytes.
const std::map<std::string, std::string> kEarlierPictures = {
    {"ImageDG2.jpg", "the face of an earlier document (JPEG)"},
    {"ImageDG2.bmp", "the face of an earlier document (bitmap)"},
    {"id.bmp", "the photo of an earlier identity card"},
};

// The passport read must stay first and keep its name: BaselineOf matches the name, and the fault
// matrix checks entry 0 for protected commands and pictures.
std::vector<FaultFlow> FaultFlows()
{
    const std::string data = CVirtualReader::DataDir();
    return {
        {"passport read", {"--card", "passport", "--data", data + "/passport"},
         {"read", "--mrz", SpecimenKey(), "--wait", "10"}, true, {}},
        {"identity-card read", {"--card", "idcard", "--idcard", data + "/idcard-resident.bin"},
         {"read", "--mrz", "L898902C<369080619406236", "--wait", "10"}, true, {}},
        {"script run", {"--profile", data + "/cpu.ini", "--cpu-auth-alg", "any"}, {"script", "faults.cos"}, false,
         {{"faults.cos", kScript}}},
    };
}

void PrepareWorkDir(const fs::path& dir, const FaultFlow& flow)
{
    fs::create_directories(dir / "Logs");
    for (const auto& [name, bytes] : flow.files)
        WriteWhole(dir / name, bytes);
    for (const auto& [name, bytes] : kEarlierPictures)
        WriteWhole(dir / name, bytes);
    fs::copy_file(WLTRS_PLUGIN_PATH, dir / "WltRS.so", fs::copy_options::overwrite_existing);
}

Baseline BaselineOf(const FaultFlow& flow, const std::string& exchangeLog, const fs::path& dir,
                    const std::string& out)
{
    Baseline b;
    std::istringstream log(exchangeLog);
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("> ", 0) != 0)
            continue;
        ++b.commands;
        if (line == "> 00A4020C02011C")
            b.cardAccessProbe = b.commands;
        // Class byte 0C marks secure messaging. Only the line's start counts, since the plain
        // 00A4020C contains 0C too.
        if (line.rfind("> 0C", 0) == 0) {
            ++b.protectedCommands;
            if (b.firstProtected == 0)
                b.firstProtected = b.commands;
        }
    }
    for (const std::string& picture : ShownPictures(out))
        b.pictures[picture] = ReadWhole(dir / picture);
    if (flow.name == "passport read") {
        const fs::path data = fs::path(CVirtualReader::DataDir()) / "passport";
        const std::string dg1 = ReadWhole(data / "0101");
        // Assumes protected reading starts with 011E, then DG1. With the first protected command
        // at 10 and 3 commands per file, DG1 ends at 9 + 3 + 3 = 15.
        b.holderKnownAfter = b.firstProtected - 1 + CommandsFor(ReadWhole(data / "011E")) + CommandsFor(dg1);
        // Skips 5 bytes of tags and lengths and the first MRZ line of 44 characters; the second
        // line starts with the 9-character number.
        b.documentNumber = dg1.substr(5 + 44, 9);
    }
    return b;
}

std::vector<std::string> ShownPictures(const std::string& out)
{
    std::vector<std::string> pictures;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The prefix has 9 characters, so "image: ./id.bmp" gives "id.bmp".
        if (line.rfind("image: ./", 0) == 0)
            pictures.push_back(line.substr(9));
    }
    return pictures;
}
