// A page read whole through the memory transfer, as the native and file
// transfers hand it on: rows top to bottom, each bytesPerRow long, packed
// as the memory transfer packs them (1-bit rows most significant bit first
// with 0 black, gray one byte a pixel, colour red, green, blue).
#pragma once

#include "twain/Twain.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxds {

struct SPageBitmap {
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t bytesPerRow = 0;
    TW_INT16 pixelType = TWPT_BW;
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    std::vector<uint8_t> pixels;

    const uint8_t* Row(uint32_t y) const { return pixels.data() + size_t{y} * bytesPerRow; }
    uint32_t BitsPerPixel() const { return pixelType == TWPT_BW ? 1 : pixelType == TWPT_GRAY ? 8 : 24; }
};

} // namespace qxds
