#include "geometry/SkewCorrection.h"

#include "filters/KdiIp/BinalizeHandle.h"
#include "geometry/KdiIp/RotateImage.h"
#include "pipeline/Shading.h"

#include <algorithm>
#include <new>

namespace Kdi::Rasto {
namespace {

// Text is measured at about this resolution: enough for its lines, cheap for the profiles.
constexpr int32_t kTextSlantResolution = 150;

const Kdi::tagIMAGEINFO& infoOf(const CImg& image) {
    return *static_cast<const Kdi::tagIMAGEINFO*>(image);
}

tagKDIIMAGEINFO* kernelInfo(CImg& image) {
    // Same thirteen words in the same order.
    static_assert(sizeof(tagKDIIMAGEINFO) == sizeof(Kdi::tagIMAGEINFO));
    return reinterpret_cast<tagKDIIMAGEINFO*>(static_cast<Kdi::tagIMAGEINFO*>(image));
}

} // namespace

int CSkewCorrection::setInfo(CImg& page, void* info) {
    if (info == nullptr)
        return kIPBadParameter;
    if (infoOf(page).lBps == 1)
        return kIPNotSupported;
    m_info = *static_cast<const tagSKEWCORRECTIONINFO*>(info);
    return kIPDone;
}

void CSkewCorrection::SetBackgroundColor(const tagROTATEINFO& rotate, CImg& image, int32_t width,
                                         int32_t height) const {
    auto* shading = static_cast<QXT72::CShading*>(m_info.pShading);
    if (shading == nullptr)
        return;
    const int32_t imageWidth = infoOf(image).lWidth;
    const bool right = rotate.bRightAnchored == 1;
    const Kdi::tagRECT keep{right ? imageWidth - width : 0, 0, right ? imageWidth : width, height};
    // Without a platen colour of the page's kind the border keeps what it has.
    shading->fixPlatenImage(image, keep);
}

int CSkewCorrection::RotateMain(CImg& src, CImg& dst, tagROTATEINFO& rotate) {
    const Kdi::tagIMAGEINFO& in = infoOf(src);
    rotate.lBitsPerPixel = in.lBps * in.lSpp;
    rotate.lSrcWidth = in.lWidth;
    rotate.lDstWidth = infoOf(dst).lWidth;
    rotate.lDstHeight = infoOf(dst).lHeight;
    rotate.hHandle = nullptr;
    const int r = RotateImage(kernelInfo(src), kernelInfo(dst), &rotate);
    if (r == kRotateNoMemory)
        return kIPOutOfMemory;
    return r == 0 ? kIPDone : kIPBadParameter;
}

int CSkewCorrection::SkewCorrection(CImg& page) {
    if (page.isNull())
        return kIPDone;
    tagROTATEINFO rotate{};
    rotate.ulSize = kRotateInfoSize;
    rotate.bWholePage = 1;
    rotate.bInterpolate = 1;
    rotate.lBackgroundMode = kRotateBackgroundKeep;
    rotate.bRightAnchored = m_info.lRightAnchored == 1 ? 1 : 0;
    rotate.ptLeftTop = m_info.LeftTop;
    rotate.ptLeftBottom = m_info.LeftBottom;
    rotate.ptRightTop = m_info.RightTop;
    rotate.ptRightBottom = m_info.RightBottom;
    rotate.vectorSlant = m_info.vectorSlant;

    tagBINFUNCINFO binarise{};
    tagDETECTTEXTSLANTINFO slant{};
    if (m_info.bSkewByContents) {
        binarise.ulSize = kBinFuncInfoSize;
        binarise.lMethod = kBinSlice;
        binarise.lSliceLevel = std::clamp<int32_t>(m_info.ucThreshold, 1, 254);
        slant = {kDetectTextSlantInfoSize, &binarise, kTextSlantResolution, 0.0};
        rotate.pTextSlantInfo = &slant;
        rotate.ulFlags |= kRotateMeasureTextSlant;
    }
    if (GetRotateImagePaperSize(&rotate) != 0)
        return kIPBadParameter;
    const int32_t w = rotate.lDstWidth, h = rotate.lDstHeight;
    const int32_t outWidth = m_info.bAutoSize ? w : m_info.lOutWidth;
    const int32_t outHeight = m_info.bAutoSize ? h : m_info.lOutHeight;
    const Kdi::tagIMAGEINFO& in = infoOf(page);
    try {
        CImg out;
        if (!out.createImg(outWidth, outHeight, in.lBps, in.lSpp, in.ulRGBOrder, in.lXResolution,
                           in.lYResolution))
            return kIPBadParameter;
        if (out.isNull())
            return kIPOutOfMemory;
        SetBackgroundColor(rotate, out, 0, 0);
        const int r = RotateMain(page, out, rotate);
        if (r != kIPDone)
            return r;
        page.attachImg(out);
        m_info.LeftTop = rotate.dstLeftTop;
        m_info.RightTop = rotate.dstRightTop;
        m_info.LeftBottom = rotate.dstLeftBottom;
        m_info.RightBottom = rotate.dstRightBottom;
        m_info.vectorSlant = {rotate.lSin, rotate.lCos};
        SetBackgroundColor(rotate, page, w, h);
        return kIPDone;
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

} // namespace Kdi::Rasto
