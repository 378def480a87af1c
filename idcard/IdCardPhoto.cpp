// Photo decoding through the plug-in of the working directory.
#include "IdCardPhoto.h"

#include "platform/Plugin.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool WorkingDirectory(std::string* directory)
{
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return false;
    *directory = buffer.data();
    return true;
}

// Creates or overwrites the file with exactly the given bytes.
bool WriteWholeFile(const std::string& path, const unsigned char* bytes, std::size_t length)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = length == 0 || std::fwrite(bytes, 1, length, file) == length;
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

} // namespace

void ShowIDCardPhoto(CKovalenView& view, const unsigned char* photo, std::size_t length)
{
    std::string directory;
    if (!WorkingDirectory(&directory))
        return;
    const std::string wltPath = directory + "/id.wlt";
    const std::string bmpPath = directory + "/id.bmp";

    CPlugin plugin(directory + "/WltRS.so");
    if (!plugin.IsLoaded())
        return;
    auto getBmp = reinterpret_cast<GetBmpFunction>(plugin.Symbol("GetBmp"));
    if (getBmp == nullptr)
        return;
    if (!WriteWholeFile(wltPath, photo, length))
        return;
    // A bitmap left by an earlier card must never be shown with this card's
    // text, should the plug-in report success without writing one.
    std::remove(bmpPath.c_str());
    if (getBmp(wltPath.c_str(), 1) != 1)
        return;
    view.ShowItem(IDC_PICTURE, true);
    view.SetPicture(IDC_PICTURE, bmpPath, PictureFit::Natural);
}
