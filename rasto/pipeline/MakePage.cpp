#include "pipeline/MakePage.h"

#include "frame/ImgJpg.h"
#include "pipeline/PlaneOrder.h"

namespace Kdi::Rasto {
namespace {

// This system's data source always asks for pixel order; JPEG output is for
// other callers, at a quality that keeps text edges clean.
constexpr int kPageJpegQuality = 85;

} // namespace

int CMakePage::setInfo(CImg&, void* info) {
    if (info == nullptr)
        return kIPBadParameter;
    m_order = *static_cast<const uint32_t*>(info);
    return kIPDone;
}

int CMakePage::IP(CImg& image) {
    switch (m_order) {
    case kPixelOrder:
    case kLineOrder:
        return convertPlaneOrder(image, m_order);
    case 2:
        return kIPNotSupported;
    default:
        break;
    }
    const Kdi::tagIMAGEINFO* info = image;
    if (info->ulRGBOrder > 2)
        return kIPDone;
    if (info->ulRGBOrder == kPixelOrder)
        return CImgJpg::Compress(image, kPageJpegQuality) ? kIPDone : kIPBadParameter;
    // The coder takes pixel order; regroup into a new image so a failure changes nothing.
    CImg work;
    if (const int r = regroupPlanes(image, kPixelOrder, work); r != kIPDone)
        return r;
    if (!CImgJpg::Compress(work, kPageJpegQuality))
        return kIPBadParameter;
    image.attachImg(work);
    return kIPDone;
}

} // namespace Kdi::Rasto
