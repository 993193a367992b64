// Layout facts of an image record shared by the image operations.
#pragma once

#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

// Smallest line length in bytes, computed wide enough never to overflow;
// -1 for a layout other than pixel or line order.
inline int64_t minLineBytes(int32_t width, int32_t bps, int32_t spp, uint32_t order) {
    if (order > 1) {
        return -1;
    }
    const int64_t bits = int64_t(width) * bps * (order == 0 ? spp : 1);
    return (bits + 7) / 8;
}

// Lines held in the block: one per plane in line order.
inline int64_t storedRows(const Kdi::tagIMAGEINFO& info) {
    return info.ulRGBOrder == 1 ? int64_t(info.lHeight) * info.lSpp : int64_t(info.lHeight);
}

// True when a pixel-order or line-order record describes no more lines, and
// no longer lines, than its block holds; records can be rewritten in place.
inline bool describesBlock(const Kdi::tagIMAGEINFO& info) {
    return info.ulRGBOrder <= 1 && info.lWidth > 0 && info.lHeight > 0 && info.lBps > 0 && info.lSpp > 0 &&
           info.lSync >= minLineBytes(info.lWidth, info.lBps, info.lSpp, info.ulRGBOrder) &&
           storedRows(info) * info.lSync <= int64_t(info.tImageSize);
}

} // namespace Kdi::Rasto
