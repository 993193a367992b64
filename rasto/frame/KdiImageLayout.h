// Layout facts of a kernel image record shared by the kernel image operations.
#pragma once

#include "frame/KdiImageInfo.h"

#include <cstdint>

namespace Kdi::Rasto {

inline int64_t kdiPlanes(const tagKDIIMAGEINFO& info) {
    return info.ulRGBOrder == 1 ? info.lSpp : 1;
}

// Bits one pixel takes in a stored line (one plane's sample in line order).
inline int32_t kdiBitsInLine(const tagKDIIMAGEINFO& info) {
    return info.ulRGBOrder == 1 ? info.lBps : info.lBps * info.lSpp;
}

inline unsigned char* kdiLine(const tagKDIIMAGEINFO& info, int64_t y, int64_t plane) {
    return info.pImg + (y * kdiPlanes(info) + plane) * info.lSync;
}

// Pixels present and every described line inside the buffer.
inline bool kdiHoldsPixels(const tagKDIIMAGEINFO& info) {
    const int64_t minSync = (int64_t(info.lWidth) * kdiBitsInLine(info) + 7) / 8;
    return info.pImg != nullptr && info.lWidth > 0 && info.lHeight > 0 && info.lBps > 0 && info.lSpp > 0 &&
           info.lSync >= minSync &&
           int64_t(info.lHeight) * kdiPlanes(info) * info.lSync <= int64_t(info.tImageSize);
}

} // namespace Kdi::Rasto
