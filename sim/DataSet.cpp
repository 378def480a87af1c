/*
 * Loads a document's files into a map by identifier, or builds a two-file specimen in memory. From
 * the loaded DG1 it can pick the machine-readable zone and cut out the key characters, and it can
 * rewrite a file's outer length without touching the value. The loader works on whole files and
 * does not parse them, so malformed contents come to light only in the later steps.
 */
#include "sim/DataSet.h"

#include "sim/SecureMessaging.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr std::uint16_t kFileIds[] = {0x011E, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105,
                                      0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x010B,
                                      0x010C, 0x010D, 0x010E, 0x010F, 0x0110, 0x011D};

// The largest file the two-byte length form can announce, header included.
constexpr std::size_t kMaxFileSize = 4 + 0xFFFF;

bool ReadWhole(const std::string& path, Bytes* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Stream buffer iterators copy the raw bytes; formatted input would skip those that look like
    // white space.
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool HasEfCom(const std::string& dir)
{
    std::ifstream in(dir + "/011E", std::ios::binary);
    return static_cast<bool>(in);
}

// Value length and header length of a file's outer TLV; false if malformed.
bool OuterLength(const Bytes& file, std::size_t* header, std::size_t* value)
{
    if (file.size() < 2)
        return false;
    // Below 0x80 the byte is the length itself; above, its low bits count the length bytes that
    // follow. 61 82 01 F4 gives a header of 4 and a value of 500. The indefinite form 80 and more
    // than three length bytes are refused.
    const std::uint8_t first = file[1];
    if (first < 0x80) {
        *header = 2;
        *value = first;
        return true;
    }
    const std::size_t bytes = first - 0x80;
    if (bytes == 0 || bytes > 3 || file.size() < 2 + bytes)
        return false;
    *value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        *value = *value << 8 | file[2 + i];
    *header = 2 + bytes;
    return true;
}

}  // namespace

bool LoadDataSet(const std::string& dirIn, FileMap* files, std::string* error)
{
    std::string dir = dirIn;
    // The folder itself takes precedence; the subfolder is tried only when the folder has no
    // EF.COM.
    if (!HasEfCom(dir) && HasEfCom(dir + "/passport"))
        dir += "/passport";
    // Files are gathered here first, so a failed load leaves the caller's map unchanged.
    FileMap loaded;
    for (std::uint16_t id : kFileIds) {
        char name[8];
        std::snprintf(name, sizeof name, "%04X", id);
        Bytes content;
        // A file that cannot be opened is simply left out; only EF.COM is required, which is
        // checked after the loop.
        if (!ReadWhole(dir + "/" + name, &content))
            continue;
        if (content.size() > kMaxFileSize) {
            *error = dir + "/" + name + ": larger than a length header can announce";
            return false;
        }
        loaded[id] = std::move(content);
    }
    if (loaded.find(0x011E) == loaded.end()) {
        *error = "no EF.COM (011E) in " + dir;
        return false;
    }
    *files = std::move(loaded);
    return true;
}

FileMap BuiltInSpecimen()
{
    const std::string mrz =
        "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"
        "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
    // 5B is 91: three bytes for 5F 1F 58, then the 88 (58 hex) characters of the two lines.
    Bytes dg1 = {0x61, 0x5B, 0x5F, 0x1F, 0x58};
    dg1.insert(dg1.end(), mrz.begin(), mrz.end());
    const Bytes com = {0x60, 0x14, 0x5F, 0x01, 0x04, '0', '1', '0', '7', 0x5F, 0x36,
                       0x06, '0', '4', '0', '0', '0', '0', 0x5C, 0x01, 0x61};
    Bytes fixedCom = com;
    // The length is taken from the finished array: 21 bytes less the tag and length byte give 13
    // hex.
    fixedCom[1] = static_cast<std::uint8_t>(fixedCom.size() - 2);
    return FileMap{{0x011E, fixedCom}, {0x0101, dg1}};
}

std::string MrzKeyFromDg1(const Bytes& dg1)
{
    // 61 L 5F 1F L mrz: find the data element by its tag.
    for (std::size_t i = 0; i + 3 < dg1.size(); ++i) {
        if (dg1[i] != 0x5F || dg1[i + 1] != 0x1F)
            continue;
        std::size_t at = i + 2, length = dg1[at++];
        if (length == 0x81 && at < dg1.size())
            length = dg1[at++];
        if (at + length > dg1.size())
            return "";
        const std::string mrz(dg1.begin() + at, dg1.begin() + at + length);
        // Document number, birth date and expiry date, each with its check digit: 10 + 7 + 7
        // characters. The built-in specimen yields L898902C36, 7408122 and 1204159. The
        // nationality and sex between them are skipped.
        if (mrz.size() == 88)                 // TD3: second line from 44
            return mrz.substr(44, 10) + mrz.substr(57, 7) + mrz.substr(65, 7);
        if (mrz.size() == 90)                 // TD1: first line, then second
            return mrz.substr(5, 10) + mrz.substr(30, 7) + mrz.substr(38, 7);
        if (mrz.size() == 72)                 // TD2
            return mrz.substr(36, 10) + mrz.substr(49, 7) + mrz.substr(57, 7);
        return "";
    }
    return "";
}

Bytes WithAnnouncedLength(const Bytes& file, std::size_t length)
{
    std::size_t header = 0, value = 0;
    // When the old length cannot be read, only the tag byte is dropped and everything after it
    // counts as value.
    if (!OuterLength(file, &header, &value))
        header = file.empty() ? 0 : 1;
    Bytes out;
    out.push_back(file.empty() ? 0x00 : file[0]);
    // Three length bytes are written out here; 70000 becomes 83 01 11 70.
    if (length > 0xFFFF) {
        out.insert(out.end(), {0x83, static_cast<std::uint8_t>(length >> 16),
                               static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length)});
    } else {
        AppendBerLength(&out, length);
    }
    out.insert(out.end(), file.begin() + static_cast<long>(header), file.end());
    return out;
}
