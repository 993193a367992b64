// Layout facts of a kernel image record shared by the kernel image operations.
#pragma once

#include "frame/ImageLayout.h"
#include "frame/KdiImageInfo.h"

#include <cstdint>

namespace Kdi::Rasto {

inline int64_t kdiPlanes(const tagKDIIMAGEINFO& info) {
    return info.ulRGBOrder == 1 ? info.lSpp : 1;
}

// Bits one pixel takes in a stored line (one plane's sample in line order).
inline int32_t kdiBitsInLine(const tagKDIIMAGEINFO& info) {
    return info.ulRGBOrder == 1 ? info.lBps : static_cast<int32_t>(int64_t(info.lBps) * info.lSpp);
}

inline unsigned char* kdiLine(const tagKDIIMAGEINFO& info, int64_t y, int64_t plane) {
    return info.pImg + (y * kdiPlanes(info) + plane) * info.lSync;
}

// Pixels present and every described line inside the buffer (which also
// keeps kdiBitsInLine exact).
inline bool kdiHoldsPixels(const tagKDIIMAGEINFO& info) {
    if (info.pImg == nullptr || info.lWidth <= 0 || info.lHeight <= 0 || info.lBps <= 0 || info.lSpp <= 0) {
        return false;
    }
    const Wide bitsInLine = info.ulRGBOrder == 1 ? Wide(info.lBps) : Wide(info.lBps) * info.lSpp;
    const Wide minSync = (Wide(info.lWidth) * bitsInLine + 7) / 8;
    return bitsInLine <= INT32_MAX && info.lSync >= minSync &&
           Wide(info.lHeight) * kdiPlanes(info) * info.lSync <= Wide(info.tImageSize);
}

} // namespace Kdi::Rasto
