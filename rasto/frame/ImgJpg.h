// Replacing an image by its JPEG coding.
#pragma once

#include "frame/Img.h"
#include "frame/JpegCoder.h"

namespace Kdi::Rasto {

class CImgJpg {
public:
    // 8-bit gray or 24-bit pixel-order image → JPEG image (order 3,
    // tImageSize the JPEG length). Already JPEG: true, unchanged. Failure:
    // false, a log line, the image unchanged.
    static bool Compress(CImg& image, int quality);
};

} // namespace Kdi::Rasto
