/*
 * Applies the shared widening to 12-bit images at the image's own width, not the one in the
 * settings record.
 */
#include "pipeline/ExtendBitData12To16.h"

#include "frame/ImageLayout.h"

namespace Kdi::Rasto::QXT72 {

int CExtendBitData12To16::setInfo(CImg&, void* info) {
    tagCOLLECTARRAYINFO record;
    if (const int r = copyCollectArrayInfo(info, record); r != kIPDone)
        return r;
    m_dummy = record.DummyPixels;
    m_width = record.lWidth;
    return kIPDone;
}

int CExtendBitData12To16::Extend12To16(CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    // Tested before the layout, so a null image or another depth counts as done, not as an error.
    if (image.isNull() || info.lBps != 12)
        return kIPDone;
    if (!describesBlock(info))
        return kIPBadParameter;
    return widenTo16(image, info.lWidth, m_dummy);
}

} // namespace Kdi::Rasto::QXT72
