// Photo decoding through the plug-in of the working directory.
#include "idcard/IdCardPhoto.h"

#include "platform/Plugin.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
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

constexpr const char* kUntrustedPlugin =
    "WltRS.so 未加载: 该文件或其所在目录不属于当前用户, 或可被其他用户写入, 照片不显示";

// Replaces the file with a new one, readable by its owner only (the photo
// is personal data), holding exactly the given bytes.
bool WriteWholeFile(const std::string& path, const unsigned char* bytes, std::size_t length)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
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

    // Opened once: the file checked is the file loaded.
    const COpenPluginFile pluginFile(directory + "/WltRS.so");
    if (pluginFile.Status() == PluginFile::Untrusted) {
        view.AppendLog(kUntrustedPlugin);
        return;
    }
    CPlugin plugin(pluginFile);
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
    // Whatever mode the plug-in gave it, the bitmap is the owner's only.
    ::chmod(bmpPath.c_str(), 0600);
    view.ShowItem(IDC_PICTURE, true);
    view.SetPicture(IDC_PICTURE, bmpPath, PictureFit::Natural);
}
