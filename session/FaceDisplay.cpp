/*
 * Passes the image data to SaveFaceImage, whose result decides whether the picture stays hidden
 * and which file and fit are used.
 */
#include "session/FaceDisplay.h"

#include "mrtd/FaceImage.h"
#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <string>
#include <vector>

void ShowFaceImage(std::uint32_t length, CKovalenView& view, const unsigned char* data)
{
    // Null data gives an empty vector, whatever length says.
    const std::vector<unsigned char> dg2(data, data + (data != nullptr ? length : 0));
    // Hidden first, so that FACE_IMAGE_NONE leaves no earlier picture on view.
    view.ShowItem(IDC_PICTURE, false);
    const int result = SaveFaceImage(dg2.data(), dg2.size(), kFaceImageBase);
    if (result == FACE_IMAGE_NONE)
        return;
    view.ShowItem(IDC_PICTURE, true);
    const std::string base = kFaceImageBase;
    if (result == FACE_IMAGE_BMP)
        view.SetPicture(IDC_PICTURE, base + ".bmp", PictureFit::Stretch180x240);
    else
        view.SetPicture(IDC_PICTURE, base + ".jpg", PictureFit::FillControl);
}
