// Access to one channel of one row of a 16-bit image in pixel or line order.
#pragma once

#include "filters/StagePixels.h"
#include "frame/ImageLayout.h"
#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

struct ChannelRow16 {
    uint16_t* p;
    int step;
    uint16_t& operator[](int64_t j) const { return p[j * step]; }
};

// One channel of row y; a one-sample image answers its only channel for any c.
inline ChannelRow16 channelRow16(const Kdi::tagIMAGEINFO& info, int32_t y, int channel) {
    const int c = info.lSpp == 1 ? 0 : channel;
    uint8_t* row = info.pImg + int64_t(y) * storedLineBytes(info);
    if (info.ulRGBOrder == 1)
        return {reinterpret_cast<uint16_t*>(row + int64_t(c) * info.lSync), 1};
    return {reinterpret_cast<uint16_t*>(row) + c, info.lSpp};
}

// A non-empty 16-bit image of one or three samples whose record fits its block.
inline bool isSample16Image(const CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<const Kdi::tagIMAGEINFO*>(image);
    return !image.isNull() && describesBlock(info) && info.lBps == 16 && (info.lSpp == 1 || info.lSpp == 3);
}

} // namespace Kdi::Rasto
