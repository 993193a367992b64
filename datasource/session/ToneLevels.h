// The values the scan parameters and the final filter share: the level of a
// brightness or contrast value and the halftone that asks for error diffusion.
#pragma once

#include "AccessFunctions.h"

#include <algorithm>
#include <cstring>

namespace qxds {

// A value of -1000..1000 in the capability's steps becomes a level of 1..255.
inline int32_t ToneLevel(CCapPool* pool, uint16_t id) {
    constexpr float kLevelOffset = 1000.0f;
    constexpr float kLevelRounding = 1.5f;
    const float step = GetCapStepSize(pool, id);
    if (step <= 0.0f)
        return 1;
    const float value = GetCapFloatValue(pool, id);
    return std::clamp(static_cast<int32_t>((value + kLevelOffset) / step + kLevelRounding), 1, 255);
}

// ICAP_HALFTONES names error diffusion (its names are counted strings).
inline bool HalftoneIsErrorDiffusion(CCapPool* pool, uint16_t halftonesId) {
    constexpr char kErrorDiffusion[] = "Error Diffusion";
    uint8_t name[256] = {};
    GetCapStrValue(pool, halftonesId, name);
    const size_t length = std::min<size_t>(name[0], sizeof name - 1);
    return length == sizeof kErrorDiffusion - 1 && std::memcmp(name + 1, kErrorDiffusion, length) == 0;
}

} // namespace qxds
