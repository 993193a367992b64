// Replacing an image by its JPEG coding, and a JPEG image by its pixels.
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

    // JPEG image → 8-bit gray or 24-bit pixel-order image of `lines` lines
    // (the lines really received; the stream's header may say otherwise),
    // resolutions kept. Lines the decoder does not deliver read as zero.
    // Failure: false, a log line, the image unchanged.
    static bool Decompress(CImg& image, int32_t lines);
};

} // namespace Kdi::Rasto
