// The plug-in's export: GetBmp(path of a .wlt file, 1) decodes the photo
// block in it to a bitmap file of the same name with the extension .bmp.
// The file comes from a card: it is read with a bound and checked whole
// before anything is written.
#include "idcard/wltrs/GreyBmp.h"
#include "idcard/wltrs/KwlBlock.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads the whole file; false when it cannot be read or exceeds limit bytes.
bool ReadBounded(const char* path, std::size_t limit, std::vector<unsigned char>* bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    bytes->resize(limit + 1);
    const std::size_t got = std::fread(bytes->data(), 1, bytes->size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    bytes->resize(got);
    return !failed && got <= limit;
}

// The .wlt path with the extension of its file name replaced by ".bmp"
// (".bmp" appended when the name has none).
std::string BitmapPathFor(const std::string& wltPath)
{
    const std::size_t slash = wltPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = wltPath.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart)
        return wltPath + ".bmp";
    return wltPath.substr(0, dot) + ".bmp";
}

// Writes the file whole; a partly written file is removed.
bool WriteWhole(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    std::remove(path.c_str());
    return false;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int GetBmp(const char* wltPath, int mode)
{
    if (wltPath == nullptr || mode != 1)
        return 0;
    // Generous bound: a padded block is still far below this.
    constexpr std::size_t FILE_LIMIT = 4 * KWL_MAX_BLOCK;
    std::vector<unsigned char> block;
    if (!ReadBounded(wltPath, FILE_LIMIT, &block))
        return 0;
    KwlImage image;
    if (!ParseKwlBlock(block.data(), block.size(), &image))
        return 0;
    const std::string bmpPath = BitmapPathFor(wltPath);
    if (bmpPath == wltPath)
        return 0;
    return WriteWhole(bmpPath, EncodeGreyBmp(image)) ? 1 : 0;
}
