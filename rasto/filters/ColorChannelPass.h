// The settings record and per-pixel pass shared by colour dropout and colour
// emphasis: both turn a colour page gray-looking from chosen channels.
#pragma once

#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

// 24 bytes in the record's own layout; the lists are carried, not read here.
struct tagCOLORCHANNELINFO {
    uint32_t ulSize;
    uint32_t ulColor; // 0 none, 1..3 first..third sample, 4 not handled here
    void* lpColor;
    void* lpNewColors;
    int32_t nColorCount;
    int32_t nRange;
};
inline constexpr uint32_t kColorChannelInfoSize = 24;

enum class ChannelPass { DropOut, Emphasis };

// 0 done (colour 0 changes nothing), 1 line order or a colour not handled,
// 2 a page that is not 8-bit three-sample.
int runColorChannelPass(CImg& image, uint32_t color, ChannelPass kind);

} // namespace Kdi::Rasto
