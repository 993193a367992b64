// Pages of the turning stages' tests: CImg pages of any depth filled by a
// pixel rule, and pixel access that knows the depth and colour order.
#pragma once

#include "frame/Img.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace geotest {

using Kdi::Rasto::CImg;

inline Kdi::tagIMAGEINFO& infoOf(CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

// Sample c of pixel (x, y): a bit (0 or 1) for 1-bit pages.
inline int sampleAt(CImg& page, int32_t x, int32_t y, int c = 0) {
    Kdi::tagIMAGEINFO& i = infoOf(page);
    if (i.lBps == 1)
        return (i.pImg[int64_t(y) * i.lSync + x / 8] >> (7 - x % 8)) & 1;
    if (i.ulRGBOrder == 1)
        return i.pImg[(int64_t(y) * i.lSpp + c) * i.lSync + x];
    return i.pImg[int64_t(y) * i.lSync + int64_t(x) * i.lSpp + c];
}

inline void setSample(CImg& page, int32_t x, int32_t y, int c, int value) {
    Kdi::tagIMAGEINFO& i = infoOf(page);
    if (i.lBps == 1) {
        unsigned char& b = i.pImg[int64_t(y) * i.lSync + x / 8];
        b = static_cast<unsigned char>(value ? b | (0x80 >> (x % 8)) : b & ~(0x80 >> (x % 8)));
    } else if (i.ulRGBOrder == 1) {
        i.pImg[(int64_t(y) * i.lSpp + c) * i.lSync + x] = static_cast<unsigned char>(value);
    } else {
        i.pImg[int64_t(y) * i.lSync + int64_t(x) * i.lSpp + c] = static_cast<unsigned char>(value);
    }
}

// value(x, y, c) for every sample; 1-bit pages take its low bit.
inline CImg makePage(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order,
                     const std::function<int(int32_t, int32_t, int)>& value, int32_t xres = 300,
                     int32_t yres = 300) {
    CImg page;
    page.createImg(width, height, bps, spp, order, xres, yres);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < spp; ++c)
                setSample(page, x, y, c, bps == 1 ? value(x, y, c) & 1 : value(x, y, c));
    return page;
}

inline int mixed(int32_t x, int32_t y, int c) {
    return (x * 37 + y * 11 + c * 101 + (x * y) % 7) & 255;
}

} // namespace geotest
