/*
 * Converts between floats and a signed 16-bit whole part with an unsigned 16-bit fraction,
 * clamping before the integer cast because an out-of-range cast is undefined behaviour.
 */
#include "twain/Fix32.h"

#include <cmath>
#include <cstdint>

namespace qx::twain {

TW_FIX32 ToFix32(float v) {
    const double scaled = static_cast<double>(v) * 65536.0 + 0.5;
    int32_t t = 0;
    if (std::isnan(scaled))
        t = 0;
    else if (scaled >= 2147483647.0)
        t = INT32_MAX;
    else if (scaled <= -2147483648.0)
        t = INT32_MIN;
    else
        t = static_cast<int32_t>(std::trunc(scaled));
    // For v = 1.5, t is 98304 (0x18000), which splits into Whole 1 and Frac 0x8000.
    return TW_FIX32{static_cast<TW_INT16>(t >> 16), static_cast<TW_UINT16>(t & 0xffff)};
}

float FromFix32(TW_FIX32 f) {
    return static_cast<float>(f.Whole) + static_cast<float>(f.Frac) / 65536.0f;
}

} // namespace qx::twain
