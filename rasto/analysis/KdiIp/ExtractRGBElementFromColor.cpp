#include "analysis/KdiIp/ExtractRGBElementFromColor.h"

#include <algorithm>
#include <cstdint>

void CExtractRGBElementFromColor::Extract(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int plane) {
    const int32_t width = std::min(dst->lWidth, src->lWidth);
    const int32_t height = std::min(dst->lHeight, src->lHeight);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src->pImg + int64_t(y) * src->lSync + plane;
        uint8_t* d = dst->pImg + int64_t(y) * dst->lSync;
        for (int32_t x = 0; x < width; ++x, s += 3)
            d[x] = *s;
    }
}

void CExtractRGBElementFromColor::ExtractRed(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) {
    Extract(dst, src, 0);
}

void CExtractRGBElementFromColor::ExtractGreen(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) {
    Extract(dst, src, 1);
}

void CExtractRGBElementFromColor::ExtractBlue(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) {
    Extract(dst, src, 2);
}

void CExtractRGBElementFromColor::Rect(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int plane) {
    if (plane >= 0 && plane <= 2)
        Extract(dst, src, plane);
}
