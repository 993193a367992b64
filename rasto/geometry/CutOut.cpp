#include "geometry/CutOut.h"

#include "frame/PixelBlock.h"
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

// The page holds the whole output: its lines move up within its own block,
// and the block gives the rest back, so that no second page-sized block is
// needed. Output line r is read from line top + r, column left on: it lands
// at or before where it is read, and before any line still to be read.
int CCutOut::cutInPlace(CImg& page, int64_t left, int64_t top) const {
    Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(page);
    // The record a new image of the output's size would have.
    Kdi::tagIMAGEINFO cut{};
    cut.ulSize = Kdi::kImageInfoSize;
    cut.lWidth = m_info.lOutWidth;
    cut.lHeight = m_info.lOutHeight;
    cut.lSync = m_info.lOutWidth * in.lSpp;
    cut.tImageSize = CImg::calcSize(cut.lSync, cut.lHeight, in.lSpp, in.ulRGBOrder);
    cut.lBps = in.lBps;
    cut.lSpp = in.lSpp;
    cut.ulRGBOrder = in.ulRGBOrder;
    cut.lXResolution = in.lXResolution;
    cut.lYResolution = in.lYResolution;
    if (!CImg::checkInfo(cut))
        return kIPBadParameter;
    for (int64_t row = 0; row < cut.lHeight; ++row)
        std::memmove(in.pImg + row * cut.lSync, in.pImg + (top + row) * in.lSync + left * in.lSpp,
                     size_t(cut.lSync));
    cut.pImg = shrinkBlock(in.pImg, cut.tImageSize);
    in = cut;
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
    const int64_t lineBytes = int64_t(m_info.lOutWidth) * in.lSpp;
    const Span x = clip(m_info.lSrcXOffset, m_info.lDstXOffset, m_info.lWidth, m_info.lOutWidth, in.lWidth);
    const Span y =
        clip(m_info.lSrcYOffset, m_info.lDstYOffset, m_info.lHeight, m_info.lOutHeight, in.lHeight);
    if (x.dst == 0 && y.dst == 0 && x.length == m_info.lOutWidth && y.length == m_info.lOutHeight &&
        lineBytes <= in.lSync)
        return cutInPlace(page, x.src, y.src);
    CImg out;
    if (lineBytes > INT32_MAX ||
        !out.createImg(m_info.lOutWidth, m_info.lOutHeight, int32_t(lineBytes), in.lBps, in.lSpp,
                       in.ulRGBOrder, in.lXResolution, in.lYResolution))
        return kIPBadParameter;
    if (out.isNull())
        return kIPOutOfMemory;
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
