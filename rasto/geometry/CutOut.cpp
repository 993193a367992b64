#include "geometry/CutOut.h"

#include "pipeline/Shading.h"

#include <algorithm>
#include <cstring>

namespace Kdi::Rasto::QXT72 {
namespace {

// One axis of the copy: a part of the rectangle that would land before the
// output's start, or come from before the page's start, is cut off on both
// sides; then the length is cut to what the output and the page hold.
struct Span {
    int64_t src, dst, length;
};

Span clip(int64_t src, int64_t dst, int64_t length, int64_t outLength, int64_t pageLength) {
    if (dst < 0) {
        src -= dst;
        length += dst;
        dst = 0;
    }
    // Card scans take the source from the found document, which may start
    // outside the page.
    if (src < 0) {
        dst -= src;
        length += src;
        src = 0;
    }
    length = std::min(length, outLength - dst);
    length = std::min(length, pageLength - src);
    return Span{src, dst, std::max<int64_t>(length, 0)};
}

} // namespace

int CCutOut::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagCUTOUTSTAGEINFO*>(info);
    if (record == nullptr || record->ulSize != kCutOutStageInfoSize)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CCutOut::IP(CImg& page) {
    const Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(page);
    if (in.lBps != 8)
        return kIPBadParameter;
    if (m_info.lOutHeight == 0)
        return kIPDone;
    if (in.ulRGBOrder != 0)
        return kIPBadParameter;
    CImg out;
    const int64_t lineBytes = int64_t(m_info.lOutWidth) * in.lSpp;
    if (lineBytes > INT32_MAX ||
        !out.createImg(m_info.lOutWidth, m_info.lOutHeight, int32_t(lineBytes), in.lBps, in.lSpp,
                       in.ulRGBOrder, in.lXResolution, in.lYResolution))
        return kIPBadParameter;
    if (out.isNull())
        return kIPOutOfMemory;
    const Span x = clip(m_info.lSrcXOffset, m_info.lDstXOffset, m_info.lWidth, m_info.lOutWidth, in.lWidth);
    const Span y =
        clip(m_info.lSrcYOffset, m_info.lDstYOffset, m_info.lHeight, m_info.lOutHeight, in.lHeight);
    // Without a platen colour yet (no calibration, or one of the other kind)
    // the border stays black rather than failing the page.
    if (m_info.pShading != nullptr)
        m_info.pShading->fixPlatenImage(out);
    const Kdi::tagIMAGEINFO& o = *static_cast<Kdi::tagIMAGEINFO*>(out);
    const size_t bytes = size_t(x.length) * size_t(in.lSpp);
    for (int64_t row = 0; row < y.length && bytes > 0; ++row)
        std::memcpy(o.pImg + (y.dst + row) * o.lSync + x.dst * in.lSpp,
                    in.pImg + (y.src + row) * in.lSync + x.src * in.lSpp, bytes);
    page.attachImg(out);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
