/*
 * Exports the conversions between float and TW_FIX32 under C names.
 */
#include "FixedPoint.h"

#include "twain/Fix32.h"

extern "C" {

TW_FIX32 FloatToFix32(float v) {
    return qx::twain::ToFix32(v);
}
float Fix32ToFloat(TW_FIX32 f) {
    return qx::twain::FromFix32(f);
}
}
