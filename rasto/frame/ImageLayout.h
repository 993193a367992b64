// Layout facts of an image record shared by the image operations.
#pragma once

#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

// Products of three 32-bit words need more than 64 bits.
using Wide = __int128;

// Smallest line length in bytes, saturated at the ends of the 64-bit range
// rather than overflowing; -1 for a layout other than pixel or line order.
inline int64_t minLineBytes(int32_t width, int32_t bps, int32_t spp, uint32_t order) {
    if (order > 1) {
        return -1;
    }
    const Wide bytes = (Wide(width) * bps * (order == 0 ? spp : 1) + 7) / 8;
    if (bytes > INT64_MAX) {
        return INT64_MAX;
    }
    return bytes < INT64_MIN ? INT64_MIN : static_cast<int64_t>(bytes);
}

// Line length in bytes rounded up to 4 bytes, as bitmap-style lines have.
inline int64_t alignedLineBytes(int64_t width, int64_t bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// A block size the 32-bit size word can hold, else 0 (which every record
// check refuses and for which no block is made).
inline uint32_t sizeWordOrZero(Wide size) {
    return size < 0 || size > Wide(UINT32_MAX) ? 0 : static_cast<uint32_t>(size);
}

// Lines held in the block: one per plane in line order.
inline int64_t storedRows(const Kdi::tagIMAGEINFO& info) {
    return info.ulRGBOrder == 1 ? int64_t(info.lHeight) * info.lSpp : int64_t(info.lHeight);
}

// Bytes that the record's lines take.
inline Wide describedBytes(const Kdi::tagIMAGEINFO& info) {
    return Wide(storedRows(info)) * info.lSync;
}

// True when a pixel-order or line-order record describes no more lines, and
// no longer lines, than its block holds; records can be rewritten in place.
inline bool describesBlock(const Kdi::tagIMAGEINFO& info) {
    return info.ulRGBOrder <= 1 && info.lWidth > 0 && info.lHeight > 0 && info.lBps > 0 && info.lSpp > 0 &&
           info.lSync >= minLineBytes(info.lWidth, info.lBps, info.lSpp, info.ulRGBOrder) &&
           describedBytes(info) <= Wide(info.tImageSize);
}

} // namespace Kdi::Rasto
