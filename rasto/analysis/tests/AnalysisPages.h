// Small pages for the analysis tests: white pages of any depth with filled
// rectangles, and the kernel-side record of a page.
#pragma once

#include "analysis/KdiIp/DetectColor.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"

#include <cstdint>
#include <cstring>

namespace analysis_test {

using Kdi::Rasto::CImg;

inline Kdi::tagIMAGEINFO& infoOf(CImg& img) {
    return *static_cast<Kdi::tagIMAGEINFO*>(img);
}

inline tagKDIIMAGEINFO kdi(CImg& img) {
    return Kdi::Rasto::toKdiInfo(infoOf(img));
}

// 0xRRGGBB, or a gray level in the low byte for 8-bit pages; any non-zero
// value is black on a 1-bit page.
inline void fill(CImg& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) {
    Kdi::tagIMAGEINFO& p = infoOf(page);
    const int32_t bpp = p.lBps * p.lSpp;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* line = p.pImg + int64_t(y) * p.lSync;
        for (int32_t x = x0; x < x1; ++x) {
            if (bpp == 1) {
                const uint8_t bit = uint8_t(0x80u >> (x % 8));
                line[x / 8] = value != 0 ? uint8_t(line[x / 8] | bit) : uint8_t(line[x / 8] & ~bit);
            } else if (bpp == 8) {
                line[x] = uint8_t(value);
            } else if (bpp == 16) {
                line[2 * x] = line[2 * x + 1] = uint8_t(value);
            } else {
                line[3 * x] = uint8_t(value >> 16);
                line[3 * x + 1] = uint8_t(value >> 8);
                line[3 * x + 2] = uint8_t(value);
            }
        }
    }
}

// A white page: bits per pixel 1, 8, 16 (one sample) or 24.
inline CImg whitePage(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t res = 300) {
    CImg page;
    const int32_t spp = bitsPerPixel == 24 ? 3 : 1;
    const int32_t bps = bitsPerPixel == 24 ? 8 : bitsPerPixel;
    page.createImg(width, height, bps, spp, 0, res, res);
    if (bitsPerPixel != 1)
        std::memset(infoOf(page).pImg, 0xFF, infoOf(page).tImageSize);
    return page;
}

inline void setPixel(CImg& page, int32_t x, int32_t y, uint32_t value) {
    fill(page, x, y, x + 1, y + 1, value);
}

inline const uint8_t* pixelAt(CImg& page, int32_t x, int32_t y) {
    const Kdi::tagIMAGEINFO& p = infoOf(page);
    return p.pImg + int64_t(y) * p.lSync + int64_t(x) * (p.lBps * p.lSpp / 8);
}

// The colour test's record, carrying the page's geometry.
inline tagDETECT_COLOR_INFO colourRecord(CImg& page, uint32_t size = kDetectColorInfoSize) {
    tagDETECT_COLOR_INFO r{};
    r.ulSize = size;
    r.lWidth = infoOf(page).lWidth;
    r.lHeight = infoOf(page).lHeight;
    r.lXResolution = infoOf(page).lXResolution;
    r.lYResolution = infoOf(page).lYResolution;
    return r;
}

inline bool bitOf(CImg& page, int32_t x, int32_t y) {
    const Kdi::tagIMAGEINFO& p = infoOf(page);
    return (p.pImg[int64_t(y) * p.lSync + x / 8] >> (7 - x % 8)) & 1;
}

} // namespace analysis_test
