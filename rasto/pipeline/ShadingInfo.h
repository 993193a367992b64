// The shading references of one side, as the data source hands them to the
// shading stage, and the platen colour made from the white reference.
#pragma once

#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

// Version tag: a size word and two 56-byte images in the 32-bit layout.
inline constexpr uint32_t kShadingInfoSize = 116;

struct tagSHADINGINFO {
    uint32_t ulSize = kShadingInfoSize;
    CImg imgWhite;
    CImg imgBlack;
};

struct tagSHADING_AVARAGE {
    uint16_t gray = 0;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint8_t isColor = 0;
};

} // namespace Kdi::Rasto::QXT72
