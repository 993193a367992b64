/*
 * Brightens 8-bit colour pixels in place, adding one common lift to all three samples. setInfo
 * stores the strength and threshold, and EraseBackPage walks the page in pixel or line order,
 * handing liftPixel the distance between samples so that one routine serves both layouts.
 */
#include "filters/EraseBackPage.h"

#include "filters/StagePixels.h"
#include "frame/Img.h"

#include <algorithm>

namespace Kdi::Rasto {
namespace {

// The pixel's samples lie planeStep bytes apart.
void liftPixel(unsigned char* p, int64_t planeStep, int32_t factor, uint32_t threshold) {
    unsigned char* g = p + planeStep;
    unsigned char* b = g + planeStep;
    // Shifting the product before multiplying keeps everything within 32 bits: white gives
    // 16581375 >> 12 = 4048, and even 4096 * 4048 fits. At factor 64 white is lifted by 63, a
    // pixel of three 200s by 30.
    const int32_t lift = (factor * ((int32_t(*p) * *g * *b) >> 12)) >> 12;
    // A lift equal to the threshold is still applied, and threshold 0 lets every pixel through.
    if (uint32_t(lift) < threshold)
        return;
    for (unsigned char* s : {p, g, b})
        *s = static_cast<unsigned char>(std::min(255, *s + lift));
}

} // namespace

int CEraseBackPage::setInfo(CImg&, void* info) {
    auto* record = static_cast<tagERASEBACKPAGEINFO*>(info);
    if (record == nullptr || record->ulSize != kEraseBackPageInfoSize || record->ulCoefficient < 1 ||
        record->ulCoefficient > 7)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CEraseBackPage::EraseBackPage(CImg& image) const {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (info.lBps != 8 || info.lSpp != 3 || info.ulRGBOrder > 1)
        return kIPBadParameter;
    if (hasNoPixels(info))
        return kIPDone;
    const bool lineOrder = info.ulRGBOrder == 1;
    if (!rowsFit(info, lineOrder ? int64_t(info.lWidth) : int64_t(info.lWidth) * 3))
        return kIPBadParameter;

    // The index stays within 0..6 because setInfo admits only 1..7 and the initial strength is 1.
    const int32_t factor = COEFFICIENT[m_info.ulCoefficient - 1];
    const int64_t lineBytes = storedLineBytes(info);
    // Line order keeps a pixel's samples one plane apart, pixel order side by side.
    const int64_t pixelStep = lineOrder ? 1 : 3;
    const int64_t planeStep = lineOrder ? int64_t(info.lSync) : 1;
    for (int32_t y = 0; y < info.lHeight; ++y) {
        unsigned char* row = info.pImg + int64_t(y) * lineBytes;
        for (int32_t x = 0; x < info.lWidth; ++x)
            liftPixel(row + x * pixelStep, planeStep, factor, m_info.ulThreshold);
    }
    return kIPDone;
}

} // namespace Kdi::Rasto
