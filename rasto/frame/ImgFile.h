// Debug file formats of an image: the raw ".kdi" dump, BMP, PDF and JPEG files.
#pragma once

#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

class CImgFile : public CImg {
public:
    CImgFile() = default;
    ~CImgFile() override = default;

    // Raw dump: the 52-byte record (pointer word 0) and the pixel block.
    bool saveKdi(const char* path) const;
    bool loadKdi(const char* path);
    // Equal description (height not compared) and equal bytes over the
    // shorter of the two blocks.
    bool compKdi(const char* path) const;

    static bool saveImgInf(const char* path, Kdi::tagIMAGEINFO* info);
    static bool loadImgInf(const char* path, Kdi::tagIMAGEINFO* info);

    // 1-bit, 8-bit gray or 24-bit colour.
    bool saveBmp(const char* path) const;
    bool loadBmp(const char* path);

    // One-page PDF through the page-analysis library: 1-bit, 8-bit gray or
    // 3-sample colour, at most 10200 by 10200 pixels, the path naming a
    // ".pdf" file.  False when the library refuses the page or the file.
    bool savePdf(const char* path) const;

    bool saveJpg(const char* path, int quality) const;

    // Bytes of a line of width pixels of bits bits, rounded up to 4 bytes.
    static int32_t calcSync(int32_t width, int32_t bits);
};

} // namespace Kdi::Rasto
