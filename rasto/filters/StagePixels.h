// Shared checks and views used by the pixel stages: a stage works on the rows
// a CImg record describes, and refuses records whose rows do not fit the block.
#pragma once

#include "frame/Img.h"
#include "frame/KdiImageInfo.h"

#include <cstdint>

namespace Kdi::Rasto {

// Bytes of one stored image line (all planes in line order).
inline int64_t storedLineBytes(const Kdi::tagIMAGEINFO& info) {
    return info.ulRGBOrder == 1 ? int64_t(info.lSync) * info.lSpp : int64_t(info.lSync);
}

// True when the record's rows hold at least rowBytes bytes each and the block
// is large enough for all of them.
inline bool rowsFit(const Kdi::tagIMAGEINFO& info, int64_t rowBytes) {
    if (info.lWidth <= 0 || info.lHeight <= 0 || info.lSync < 0 || rowBytes < 0)
        return false;
    if (int64_t(info.lSync) < rowBytes)
        return false;
    return storedLineBytes(info) * info.lHeight <= int64_t(info.tImageSize);
}

// An image with nothing to change: no block, or no rows.
inline bool hasNoPixels(const Kdi::tagIMAGEINFO& info) {
    return info.pImg == nullptr || info.lHeight <= 0 || info.lWidth <= 0;
}

// The kernel-side copy of an image record (same words, same pixels).
inline tagKDIIMAGEINFO toKdiInfo(const Kdi::tagIMAGEINFO& info) {
    return tagKDIIMAGEINFO{info.ulSize,     info.pImg,         info.lXpos,       info.lYpos, info.lWidth,
                           info.lHeight,    info.lSync,        info.tImageSize,  info.lBps,  info.lSpp,
                           info.ulRGBOrder, info.lXResolution, info.lYResolution};
}

} // namespace Kdi::Rasto
