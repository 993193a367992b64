// Small images for the binarisation tests: vector-backed kernel records,
// seeded pages, and bit access.
#pragma once

#include "filters/KdiIp/BinalizeHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bintest {

// An image whose record points into its own bytes.
struct Image {
    std::vector<uint8_t> bytes;
    tagKDIIMAGEINFO info{};

    tagKDIIMAGEINFO* rec() { return &info; }
    uint8_t* line(int32_t y) { return bytes.data() + static_cast<size_t>(y) * info.lSync; }
};

// Gray (bps 8) image of w by h with line length sync (0: w * spp).
Image Gray(int32_t w, int32_t h, const std::vector<uint8_t>& pixels = {}, int32_t sync = 0, int32_t spp = 1,
           uint32_t order = 0);
// 1-bit image with (w + 7) / 8-byte lines, every byte fill.
Image Bits(int32_t w, int32_t h, uint8_t fill = 0);
// Text-like strokes on an uneven background, from a seed.
Image Page(int32_t w, int32_t h, uint32_t seed);

bool Black(const Image& img, int32_t x, int32_t y);
// "B" and "W" per pixel of a line.
std::string Row(const Image& img, int32_t y, int32_t w);
// A view of lines [y0, y0 + n) of img as its own record (no copy).
tagKDIIMAGEINFO Band(Image& img, int32_t y0, int32_t n);

// A 24-byte request record.
tagBINFUNCINFO Request(int32_t method, int32_t slice, int32_t curSlice = -1);

// Runs the plain forms for the life of the object.
struct PlainForms {
    PlainForms();
    ~PlainForms();
};

} // namespace bintest
