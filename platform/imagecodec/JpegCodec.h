// JPEG pages through libjpeg: 8-bit gray and 24-bit colour (red, green,
// blue or blue, green, red), 1-bit pages as gray (JPEG has no 1-bit form),
// with the resolution as the JFIF density in dots per inch.
#pragma once

#include "imagecodec/PackedImage.h"

namespace qx::codec {

enum class JpegDct { Slow, Fast };

struct JpegOptions {
    int quality = 75; // 1 to 100
    JpegDct dct = JpegDct::Slow;
    // MCU rows between restart markers; 0 for none.
    int restartRows = 0;
    bool optimizeCoding = false;
    // Colour chroma at the luma's resolution instead of halved both ways.
    bool fullChroma = false;
    // Colour rows stored blue, green, red.
    bool bgr = false;
    // A 1-bit page's 1 is white (255); otherwise 1 is black (0).
    bool oneIsWhite = true;
};

// The page as a JFIF file; none when libjpeg fails, memory is short or a
// side passes JPEG's limit.
std::optional<Bytes> EncodeJpeg(const PackedView& page, const JpegOptions& options);

} // namespace qx::codec
