// A BMP file read into an image, and the image written back.
// Input: the file.
#include "frame/ImgFile.h"

#include "FuzzInput.h"

#include <unistd.h>

using namespace Kdi::Rasto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) // longer inputs add time, not paths
        return 0;
    const std::string path = qxfuzz::WriteScratchFile("page.bmp", data, size);
    CImgFile image;
    if (image.loadBmp(path.c_str())) {
        const std::string copy = qxfuzz::ScratchFolder() + "/copy.bmp";
        unlink(copy.c_str());
        image.saveBmp(copy.c_str());
    }
    return 0;
}
