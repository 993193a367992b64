#include "filters/Inverse.h"

#include "filters/StagePixels.h"
#include "frame/Img.h"

namespace Kdi::Rasto {

void CInverse::Reverse(unsigned char* dst, const unsigned char* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<unsigned char>(~src[i]);
}

int CInverse::Inverse(CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    // Only bilevel and 8-bit gray rows are complemented whole; at any other
    // depth the bilevel byte count would invert part of each row.
    if (info.lSpp != 1 || (info.lBps != 1 && info.lBps != 8))
        return kIPBadParameter;
    if (hasNoPixels(info))
        return kIPDone;
    const int64_t rowBytes = info.lBps == 8 ? int64_t(info.lWidth) : (int64_t(info.lWidth) + 7) / 8;
    if (!rowsFit(info, rowBytes))
        return kIPBadParameter;
    for (int32_t y = 0; y < info.lHeight; ++y) {
        unsigned char* row = info.pImg + int64_t(y) * info.lSync;
        Reverse(row, row, static_cast<int32_t>(rowBytes));
    }
    return kIPDone;
}

} // namespace Kdi::Rasto
