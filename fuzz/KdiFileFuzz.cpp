// A ".kdi" dump read back: the record and its pixel block, then the loaded
// image written as BMP, which trusts the record the loader accepted.
// Input: the file.
#include "frame/ImgFile.h"

#include "FuzzInput.h"

#include <unistd.h>

using namespace Kdi::Rasto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) // longer inputs add time, not paths
        return 0;
    const std::string path = qxfuzz::WriteScratchFile("page.kdi", data, size);
    Kdi::tagIMAGEINFO info{};
    CImgFile::loadImgInf(path.c_str(), &info);
    CImgFile image;
    if (image.loadKdi(path.c_str())) {
        image.compKdi(path.c_str());
        const std::string bmp = qxfuzz::ScratchFolder() + "/page.bmp";
        unlink(bmp.c_str());
        image.saveBmp(bmp.c_str());
    }
    return 0;
}
