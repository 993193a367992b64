// Conversions between floats and TWAIN fixed-point numbers.
#pragma once

#include "twain/Twain.h"

namespace qx::twain {

// t = trunc(v * 65536 + 0.5) in double precision; Whole = t >> 16 (arithmetic),
// Frac = t & 0xFFFF.  Values beyond the 32-bit range saturate, NaN gives 0.
TW_FIX32 ToFix32(float v);
// Whole + Frac / 65536 in single precision.
float FromFix32(TW_FIX32 f);

} // namespace qx::twain
