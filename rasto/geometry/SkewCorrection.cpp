/*
 * Straightens one page side into a new image and fills what the document leaves free with the
 * platen colour. SkewCorrection builds the warp's request from the stored corners, asks for the
 * document's size, makes the output and warps into it, through RotateAndPaint or, for pages the
 * warp does not take, through RotateMain between two paints. On success the corners in m_info
 * become those in the output, so setInfo must come before each page.
 */
#include "geometry/SkewCorrection.h"

#include "filters/KdiIp/BinalizeHandle.h"
#include "frame/ImgForOverwrite.h"
#include "geometry/KdiIp/RotateImage.h"
#include "pipeline/Shading.h"

#include <algorithm>
#include <cstring>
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
    // The kernels thus work on the image's own record. The assert checks the size alone, so a
    // change in the order of the fields would go unnoticed.
    return reinterpret_cast<tagKDIIMAGEINFO*>(static_cast<Kdi::tagIMAGEINFO*>(image));
}

// What the second paint of the platen colour keeps: the document's size at
// the left (or right) of the top edge.
Kdi::tagRECT keptRect(const tagROTATEINFO& rotate, int32_t imageWidth, int32_t width, int32_t height) {
    // In an image 1000 wide, a document 800 wide keeps columns 200 to 999 when anchored right and
    // 0 to 799 otherwise. A size of 0 by 0 keeps nothing, which lets the first paint cover the
    // whole image.
    const bool right = rotate.bRightAnchored == 1;
    return {right ? imageWidth - width : 0, 0, right ? imageWidth : width, height};
}

} // namespace

int CSkewCorrection::setInfo(CImg& page, void* info) {
    if (info == nullptr)
        return kIPBadParameter;
    if (infoOf(page).lBps == 1)
        return kIPNotSupported;
    // The record has no size field to check, so the pointer must lead to a complete one. Results
    // go into this copy, which info() returns.
    m_info = *static_cast<const tagSKEWCORRECTIONINFO*>(info);
    return kIPDone;
}

void CSkewCorrection::SetBackgroundColor(const tagROTATEINFO& rotate, CImg& image, int32_t width,
                                         int32_t height) const {
    auto* shading = static_cast<QXT72::CShading*>(m_info.pShading);
    if (shading == nullptr)
        return;
    // Without a platen colour of the page's kind the border keeps what it has.
    shading->fixPlatenImage(image, keptRect(rotate, infoOf(image).lWidth, width, height));
}

int CSkewCorrection::RotateMain(CImg& src, CImg& dst, tagROTATEINFO& rotate, RotateCoverage* coverage) {
    const Kdi::tagIMAGEINFO& in = infoOf(src);
    rotate.lBitsPerPixel = in.lBps * in.lSpp;
    rotate.lSrcWidth = in.lWidth;
    rotate.lDstWidth = infoOf(dst).lWidth;
    rotate.lDstHeight = infoOf(dst).lHeight;
    rotate.hHandle = nullptr;
    const int r = coverage != nullptr
                      ? RotateImagePageAndDetectTextSlant(kernelInfo(src), kernelInfo(dst), &rotate, coverage)
                      : RotateImage(kernelInfo(src), kernelInfo(dst), &rotate);
    if (r == kRotateNoMemory)
        return kIPOutOfMemory;
    return r == 0 ? kIPDone : kIPBadParameter;
}

int CSkewCorrection::RotateAndPaint(CImg& src, CImg& dst, tagROTATEINFO& rotate, int32_t width,
                                    int32_t height) {
    const Kdi::tagIMAGEINFO& out = infoOf(dst);
    const int32_t W = out.lWidth, H = out.lHeight;
    // What painting everything first and around the document after would
    // leave: the platen colour outside the kept rectangle and wherever the
    // warp does not reach; without a platen colour, zero where it does not.
    uint8_t samples[3] = {0, 0, 0};
    const auto* shading = static_cast<const QXT72::CShading*>(m_info.pShading);
    const bool platen = shading != nullptr && shading->platenSamples(out, samples);
    RotateCoverage coverage;
    if (platen) {
        // Clamping matters when the output is narrower than the document: W = 700 and a
        // right-anchored width of 800 give -100 to 700, cut to 0 to 700.
        const Kdi::tagRECT keep = keptRect(rotate, W, width, height);
        coverage.clip = {std::clamp(keep.left, 0, W), 0, std::clamp(keep.right, 0, W),
                         std::clamp(keep.bottom, 0, H)};
    } else {
        coverage.clip = {0, 0, W, H};
    }
    if (const int r = RotateMain(src, dst, rotate, &coverage); r != kIPDone)
        return r;
    const int spp = out.lSpp;
    // This counts bytes as well as samples, because only 8-bit pages come this way.
    const size_t pixels = size_t(W) * size_t(spp);
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = out.pImg + int64_t(y) * out.lSync;
        const auto [from, to] = coverage.spans[size_t(y)];
        QXT72::paintPixels(row, 0, from, samples, spp);
        // Should to lie below from, taking the larger keeps the two paints from overlapping: from
        // = 300 and to = 0 paint 0 to 299, then 300 to W - 1.
        QXT72::paintPixels(row, std::max(from, to), W, samples, spp);
        // The output was made without clearing, so the padding behind the pixels has to be zeroed
        // here.
        std::memset(row + pixels, 0, size_t(out.lSync) - pixels);
    }
    return kIPDone;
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

    // Both records are declared outside the branch because rotate points to slant and slant to
    // binarise; they must live until the warp has run.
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
    // Saved now because RotateMain overwrites both fields with the output size, while the painting
    // needs the document size.
    const int32_t w = rotate.lDstWidth, h = rotate.lDstHeight;
    const int32_t outWidth = m_info.bAutoSize ? w : m_info.lOutWidth;
    const int32_t outHeight = m_info.bAutoSize ? h : m_info.lOutHeight;
    const Kdi::tagIMAGEINFO& in = infoOf(page);
    // The pages the warp takes (8-bit, pixel order) are written once; any
    // other keeps the paint before and after it.
    const bool once = in.lBps == 8 && in.ulRGBOrder == 0 && (in.lSpp == 1 || in.lSpp == 3);
    try {
        CImg out;
        const bool made = once ? createImgForOverwrite(out, outWidth, outHeight, in.lBps, in.lSpp,
                                                       in.ulRGBOrder, in.lXResolution, in.lYResolution)
                               : out.createImg(outWidth, outHeight, in.lBps, in.lSpp, in.ulRGBOrder,
                                               in.lXResolution, in.lYResolution);
        if (!made)
            return kIPBadParameter;
        if (out.isNull())
            return kIPOutOfMemory;
        if (!once)
            SetBackgroundColor(rotate, out, 0, 0);
        const int r = once ? RotateAndPaint(page, out, rotate, w, h) : RotateMain(page, out, rotate);
        if (r != kIPDone)
            return r;
        page.attachImg(out);
        m_info.LeftTop = rotate.dstLeftTop;
        m_info.RightTop = rotate.dstRightTop;
        m_info.LeftBottom = rotate.dstLeftBottom;
        m_info.RightBottom = rotate.dstRightBottom;
        m_info.vectorSlant = {rotate.lSin, rotate.lCos};
        // The output belongs to page by now, so the second paint goes there, this time sparing the
        // w by h document.
        if (!once)
            SetBackgroundColor(rotate, page, w, h);
        return kIPDone;
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

} // namespace Kdi::Rasto
