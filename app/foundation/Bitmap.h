// Pixels held by a settings model or page record: a rendered panel tile or a
// page thumbnail.  Rows top to bottom, `bytesPerRow` apart; 1-bit rows start
// at the most significant bit, 24-bit pixels are R, G, B and 32-bit R, G, B, A.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pgw {

struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0; // 1, 8, 24 or 32
    int32_t bytesPerRow = 0;
    std::vector<uint8_t> pixels;
};

using BitmapRef = std::shared_ptr<const Bitmap>;

} // namespace pgw
