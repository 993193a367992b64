/*
 * Crops a page to the rectangle last given to setInfo. IP clips that rectangle to the page, copies
 * the rows into a new image and hands it to the page.
 */
#include "geometry/AutoSize.h"

#include <algorithm>
#include <cstring>

namespace Kdi::Rasto {

int CAutoSize::setInfo(CImg& image, void* info) {
    if (info == nullptr)
        return kIPDone;
    if (static_cast<Kdi::tagIMAGEINFO*>(image)->lBps == 1)
        return kIPNotSupported;
    m_info = *static_cast<const tagAUTOSIZESTAGEINFO*>(info);
    return kIPDone;
}

int CAutoSize::IP(CImg& page) {
    const Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(page);
    const int64_t left = std::max(m_info.lX, 0), top = std::max(m_info.lY, 0);
    if (left >= in.lWidth || top >= in.lHeight)
        return kIPBadParameter;
    // The sums are 64-bit, so a large width cannot overflow before it is clipped.
    const int64_t right = std::min<int64_t>(in.lWidth, left + m_info.lWidth);
    const int64_t bottom = std::min<int64_t>(in.lHeight, top + m_info.lHeight);
    CImg out;
    if (!out.createImg(int32_t(right - left), int32_t(bottom - top), in.lBps, in.lSpp, in.ulRGBOrder,
                       in.lXResolution, in.lYResolution))
        return kIPBadParameter;
    if (out.isNull())
        return kIPOutOfMemory;
    const Kdi::tagIMAGEINFO& o = *static_cast<Kdi::tagIMAGEINFO*>(out);
    // A line-order line is one row per plane, each cut the same way.
    const int64_t planes = in.ulRGBOrder == 1 ? in.lSpp : 1;
    const int64_t bitsPerPixel = int64_t(in.lBps) * (in.ulRGBOrder == 1 ? 1 : in.lSpp);
    // With 8-bit samples and left = 10, three-sample pixel order skips 30 bytes, plane order 10 in
    // each row.
    const int64_t skip = (left * bitsPerPixel + 7) / 8;
    // The new line may be padded beyond what is left of the source line; the smaller length keeps
    // the read inside the row.
    const size_t bytes = size_t(std::min<int64_t>(in.lSync - skip, o.lSync));
    for (int64_t row = 0; row < (bottom - top) * planes; ++row) {
        const int64_t y = top + row / planes, plane = row % planes;
        std::memcpy(o.pImg + row * o.lSync, in.pImg + (y * planes + plane) * in.lSync + skip, bytes);
    }
    // in refers to the page's own record, so the page is replaced only after the last row is
    // copied.
    page.attachImg(out);
    return kIPDone;
}

} // namespace Kdi::Rasto
