// TWAIN fixed-point numbers and the float values the data source keeps.
#pragma once

#include "DSExport.h"
#include "twain/Twain.h"

extern "C" {
// t = trunc(v * 65536 + 0.5) in double precision; Whole = t >> 16, Frac = t & 0xFFFF.
// Values beyond the 32-bit range saturate, NaN gives 0.
QXDS_EXPORT TW_FIX32 FloatToFix32(float v);
// Whole + Frac / 65536 in single precision.
QXDS_EXPORT float Fix32ToFloat(TW_FIX32 f);
}

namespace qxds {

inline TW_UINT32 Fix32Bits(TW_FIX32 f) {
    return static_cast<TW_UINT32>(static_cast<uint16_t>(f.Whole)) | (static_cast<TW_UINT32>(f.Frac) << 16);
}
inline TW_FIX32 Fix32FromBits(TW_UINT32 bits) {
    return TW_FIX32{static_cast<TW_INT16>(bits & 0xffff), static_cast<TW_UINT16>(bits >> 16)};
}

} // namespace qxds
