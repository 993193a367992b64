#include "filters/EraseBackPage.h"

#include "filters/StagePixels.h"
#include "frame/Img.h"

#include <algorithm>

namespace Kdi::Rasto {
namespace {

void liftPixel(unsigned char* r, unsigned char* g, unsigned char* b, int32_t factor, uint32_t threshold) {
    const int32_t lift = (factor * ((int32_t(*r) * *g * *b) >> 12)) >> 12;
    if (uint32_t(lift) < threshold)
        return;
    for (unsigned char* s : {r, g, b})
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

    const int32_t factor = COEFFICIENT[m_info.ulCoefficient - 1];
    const int64_t lineBytes = storedLineBytes(info);
    for (int32_t y = 0; y < info.lHeight; ++y) {
        unsigned char* row = info.pImg + int64_t(y) * lineBytes;
        for (int32_t x = 0; x < info.lWidth; ++x) {
            if (lineOrder)
                liftPixel(row + x, row + info.lSync + x, row + 2 * int64_t(info.lSync) + x, factor,
                          m_info.ulThreshold);
            else
                liftPixel(row + 3 * x, row + 3 * x + 1, row + 3 * x + 2, factor, m_info.ulThreshold);
        }
    }
    return kIPDone;
}

} // namespace Kdi::Rasto
