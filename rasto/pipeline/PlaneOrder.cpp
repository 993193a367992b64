/*
 * Rearranges each image row between interleaved pixels and separate planes laid one after another.
 * convertPlaneOrder settles the cases that need no copying and otherwise has regroupPlanes build a
 * second image, which replaces the original only on success. Rows are handled one by one, with
 * regroupLine moving whole 8-bit or 16-bit samples.
 */
#include "pipeline/PlaneOrder.h"

#include "filters/StagePixels.h"
#include "frame/IPBase.h"
#include "frame/ImageLayout.h"

#include <cstring>

namespace Kdi::Rasto {
namespace {

// Bytes of one sample when the planes can be regrouped sample by sample.
int sampleBytes(const Kdi::tagIMAGEINFO& info) {
    // 0 marks a depth that is not regrouped, such as 1 bit; regroupPlanes answers it with
    // kIPNotSupported.
    return info.lBps == 8 || info.lBps == 16 ? info.lBps / 8 : 0;
}

template <int SB>
void regroupLine(const uint8_t* src, uint8_t* dst, int spp, int32_t planeSync, bool toPixels) {
    const int32_t samples = planeSync / SB;
    const int64_t packedStep = int64_t(spp) * SB;
    // The direction only swaps which side walks the plane and which the pixels.
    const int64_t srcStep = toPixels ? SB : packedStep, dstStep = toPixels ? packedStep : SB;
    // With 3 planes of 100 one-byte samples, going to pixels, c = 1 reads from byte 100 on and
    // writes bytes 1, 4, 7 and so on.
    for (int c = 0; c < spp; ++c) {
        const int64_t planeStart = int64_t(c) * planeSync, pixelStart = int64_t(c) * SB;
        const uint8_t* s = src + (toPixels ? planeStart : pixelStart);
        uint8_t* d = dst + (toPixels ? pixelStart : planeStart);
        for (int32_t j = 0; j < samples; ++j)
            std::memcpy(d + j * dstStep, s + j * srcStep, SB);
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
    // The target order alone sets the direction, so image must be in the other one;
    // convertPlaneOrder returns early when they already match.
    const bool toPixels = order == kPixelOrder;
    const int spp = in.lSpp;
    // Length of one plane row; the pixel row holds spp of them.
    const int32_t planeSync = toPixels ? in.lSync : in.lSync / spp;
    // lSync spans one plane in line order but all samples in pixel order: 300 with 3 planes
    // becomes 100, and 100 becomes 300 on the way back.
    const int32_t newSync = toPixels ? in.lSync * spp : planeSync;
    if (!out.createImg(in.lXpos, in.lYpos, in.lWidth, in.lHeight, newSync, in.lBps, spp, order,
                       in.lXResolution, in.lYResolution))
        return kIPBadParameter;
    // A successful createImg that left no pixels is reported as lack of memory, apart from the bad
    // parameters above.
    if (out.isNull())
        return kIPOutOfMemory;
    const Kdi::tagIMAGEINFO& o = *static_cast<const Kdi::tagIMAGEINFO*>(out);
    const int64_t srcLine = storedLineBytes(in), dstLine = storedLineBytes(o);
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
    // Only the label changes, so one-plane images pass here even at depths regroupPlanes refuses,
    // such as 1 bit.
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
