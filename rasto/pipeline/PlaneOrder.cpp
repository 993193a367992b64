#include "pipeline/PlaneOrder.h"

#include "frame/IPBase.h"
#include "frame/ImageLayout.h"

#include <cstring>

namespace Kdi::Rasto {
namespace {

// Bytes of one sample when the planes can be regrouped sample by sample.
int sampleBytes(const Kdi::tagIMAGEINFO& info) {
    return info.lBps == 8 || info.lBps == 16 ? info.lBps / 8 : 0;
}

template <int SB>
void regroupLine(const uint8_t* src, uint8_t* dst, int spp, int32_t planeSync, bool toPixels) {
    const int32_t samples = planeSync / SB;
    for (int c = 0; c < spp; ++c) {
        for (int32_t j = 0; j < samples; ++j) {
            const int64_t planar = int64_t(c) * planeSync + int64_t(j) * SB;
            const int64_t packed = (int64_t(j) * spp + c) * SB;
            if (toPixels)
                std::memcpy(dst + packed, src + planar, SB);
            else
                std::memcpy(dst + planar, src + packed, SB);
        }
    }
}

} // namespace

int regroupPlanes(const CImg& image, uint32_t order, CImg& out) {
    const Kdi::tagIMAGEINFO& in = *static_cast<const Kdi::tagIMAGEINFO*>(image);
    if (in.ulRGBOrder > 2 || order > kLineOrder)
        return kIPNotSupported;
    if (image.isNull() || !describesBlock(in))
        return kIPBadParameter;
    const int sb = sampleBytes(in);
    if (sb == 0)
        return kIPNotSupported;
    const bool toPixels = order == kPixelOrder;
    const int spp = in.lSpp;
    // Length of one plane row; the pixel row holds spp of them.
    const int32_t planeSync = toPixels ? in.lSync : in.lSync / spp;
    const int32_t newSync = toPixels ? in.lSync * spp : planeSync;
    if (!out.createImg(in.lXpos, in.lYpos, in.lWidth, in.lHeight, newSync, in.lBps, spp, order,
                       in.lXResolution, in.lYResolution))
        return kIPBadParameter;
    if (out.isNull())
        return kIPOutOfMemory;
    const Kdi::tagIMAGEINFO& o = *static_cast<const Kdi::tagIMAGEINFO*>(out);
    const int64_t srcLine = toPixels ? int64_t(in.lSync) * spp : in.lSync;
    const int64_t dstLine = toPixels ? o.lSync : int64_t(o.lSync) * spp;
    for (int32_t y = 0; y < in.lHeight; ++y) {
        const uint8_t* src = in.pImg + y * srcLine;
        uint8_t* dst = o.pImg + y * dstLine;
        if (sb == 1)
            regroupLine<1>(src, dst, spp, planeSync, toPixels);
        else
            regroupLine<2>(src, dst, spp, planeSync, toPixels);
    }
    return kIPDone;
}

int convertPlaneOrder(CImg& image, uint32_t order) {
    Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (info.ulRGBOrder == order)
        return kIPDone;
    if (info.ulRGBOrder > 2)
        return kIPNotSupported;
    if (image.isNull() || !describesBlock(info))
        return kIPBadParameter;
    if (info.lSpp == 1) {
        info.ulRGBOrder = order; // one plane is both layouts
        return kIPDone;
    }
    CImg out;
    if (const int r = regroupPlanes(image, order, out); r != kIPDone)
        return r;
    image.attachImg(out);
    return kIPDone;
}

} // namespace Kdi::Rasto
