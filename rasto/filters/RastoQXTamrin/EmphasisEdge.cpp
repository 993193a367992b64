/*
 * Runs an edge-emphasis kernel over a page or its bands and makes up for the lines it holds back.
 * setInfo keeps the settings and makes the kernel; page and band calls then go through callKernel,
 * which fills a fresh request and takes the handle and line count back. A line count of 0 means
 * the page has not begun, so a middle band then starts it and a last band is treated as a whole
 * page. Lines held from the first band are counted in m_saved and come out in a larger last band.
 */
#include "filters/RastoQXTamrin/EmphasisEdge.h"

#include "filters/StagePixels.h"
#include "frame/LastError.h"

#include <cstring>
#include <new>

namespace Kdi::Rasto {
namespace {

// Level offset of pixel-order colour kernels chosen by level.
constexpr uint32_t kPixelColorLevelOffset = 512;

tagKDIIMAGEINFO viewOf(CImg& image) {
    return toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(image));
}

// A new image of desc's geometry with the first lines of pixels copied in;
// 2 when the description is refused, 3 without memory.
int makeImage(const Kdi::tagIMAGEINFO& desc, const unsigned char* pixels, CImg& out) {
    if (!out.createImg(desc.lXpos, desc.lYpos, desc.lWidth, desc.lHeight, desc.lSync, desc.lBps, desc.lSpp,
                       desc.ulRGBOrder, desc.lXResolution, desc.lYResolution))
        return kIPBadParameter;
    if (out.isNull())
        return kIPOutOfMemory;
    const Kdi::tagIMAGEINFO& made = *static_cast<Kdi::tagIMAGEINFO*>(out);
    if (pixels != nullptr)
        std::memcpy(made.pImg, pixels, made.tImageSize);
    return kIPDone;
}

// Runs one step of the stage; an allocation that fails gives 3.
template <class Step> int guarded(Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

} // namespace

CEmphasisEdge::CEmphasisEdge() : m_info{}, m_saved{} {}

CEmphasisEdge::~CEmphasisEdge() {
    releaseEmphasisEdgeHandle();
}

// The thresholds and ratios are filled in only under the larger record size, so the size and
// bUseParameter must agree.
void CEmphasisEdge::setEmphasisEdgeHandleInfo(tagEDGEINFO& request, int32_t lines, void* handle) const {
    request = tagEDGEINFO{};
    request.ulSize = kEdgeInfoPlainSize;
    request.ulLevel = m_info.ulLevel;
    request.lLines = lines;
    request.hEdgeFunc = handle;
    request.bUseParameter = m_info.bUseParameter;
    if (m_info.bUseParameter != 0) {
        request.ulSize = kEdgeInfoParamSize;
        request.lThreshold1 = m_info.lThreshold1;
        request.lNumerator1 = m_info.lNumerator1;
        request.lDenominator1 = m_info.lDenominator1;
        request.lThreshold2 = m_info.lThreshold2;
        request.lNumerator2 = m_info.lNumerator2;
        request.lDenominator2 = m_info.lDenominator2;
    }
}

int CEmphasisEdge::callKernel(EdgeCall call, tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src) {
    tagEDGEINFO request;
    setEmphasisEdgeHandleInfo(request, m_lLines, m_hEdgeFunc);
    const int r = call(dst, src, &request);
    // Both are taken back before the result is tested, so a handle changed by the call is kept
    // even when it fails.
    m_lLines = request.lLines;
    m_hEdgeFunc = request.hEdgeFunc;
    if (r == 0)
        return kIPDone;
    return IpGetLastError() == kKdiNotEnoughMemory ? kIPOutOfMemory : kIPBadParameter;
}

int CEmphasisEdge::inPlace(EdgeCall call, CImg& band) {
    tagKDIIMAGEINFO d = viewOf(band);
    // A second descriptor, so that a height written to the destination leaves the source's as it
    // was. The band itself keeps its height.
    tagKDIIMAGEINFO s = d;
    return callKernel(call, &d, &s);
}

void CEmphasisEdge::releaseEmphasisEdgeHandle() {
    if (m_hEdgeFunc == nullptr)
        return;
    tagEDGEINFO request;
    setEmphasisEdgeHandleInfo(request, m_lLines, m_hEdgeFunc);
    ReleaseEdgeFuncHandle(&request);
    m_hEdgeFunc = nullptr;
}

int CEmphasisEdge::createEmphasisEdgeHandle(CImg& image) {
    releaseEmphasisEdgeHandle();
    const Kdi::tagIMAGEINFO& img = *static_cast<Kdi::tagIMAGEINFO*>(image);
    tagEDGEINFO request;
    // For creation the handle field carries a selector, from the samples per pixel or for
    // pixel-order colour, and not a kernel.
    setEmphasisEdgeHandleInfo(request, 0, edgeSelector(static_cast<uintptr_t>(img.lSpp < 0 ? 0 : img.lSpp)));
    if (img.lSpp == 3 && img.ulRGBOrder == 0) {
        request.hEdgeFunc = edgeSelector(kEdgeSelectorPixelColor);
        request.ulLevel = m_info.ulLevel + kPixelColorLevelOffset;
    }
    // A kernel that cannot be made leaves the handle null; the first band tries again.
    m_hEdgeFunc = CreateEdgeFuncHandle(&request);
    return kIPDone;
}

int CEmphasisEdge::setInfo(CImg& image, void* info) {
    auto* record = static_cast<tagEMPHASISEDGEV3INFO*>(info);
    if (record == nullptr || record->ulSize != kEmphasisEdgeV3InfoSize)
        return kIPBadParameter;
    m_info = *record;
    // New settings begin a new page, with no lines taken and none held.
    m_lLines = 0;
    m_saved = Kdi::tagIMAGEINFO{};
    if (m_info.ulLevel == 0)
        return kIPBadParameter;
    return guarded([&] { return createEmphasisEdgeHandle(image); });
}

int CEmphasisEdge::wholePage(CImg& image) {
    tagKDIIMAGEINFO page = viewOf(image);
    const int r = callKernel(EdgeFuncEx, &page, &page);
    m_saved.lHeight = 0;
    return r;
}

int CEmphasisEdge::firstBand(CImg& band) {
    tagKDIIMAGEINFO d = viewOf(band);
    tagKDIIMAGEINFO s = d;
    if (const int r = callKernel(EdgeFuncStartEx, &d, &s); r != kIPDone)
        return r;
    // The call leaves in d the number of lines put out, while s still has the number given.
    if (d.lHeight == s.lHeight) {
        m_saved.lHeight = 0;
        return kIPDone;
    }
    // Only the geometry and the number of held lines are kept. A band of 100 lines that gives 97
    // leaves 3 here, and the band is cut to 97.
    m_saved = *static_cast<Kdi::tagIMAGEINFO*>(band);
    m_saved.pImg = nullptr;
    m_saved.lHeight = s.lHeight - d.lHeight;
    if (d.lHeight <= 0) {
        // All lines of the band are held; nothing goes on yet.
        band.deleteImg();
        return kIPDone;
    }
    Kdi::tagIMAGEINFO out = *static_cast<Kdi::tagIMAGEINFO*>(band);
    out.lHeight = d.lHeight;
    CImg shorter;
    const int made = makeImage(out, d.pImg, shorter);
    if (made != kIPDone)
        return made;
    band.attachImg(shorter);
    return kIPDone;
}

int CEmphasisEdge::lastBandHolding(CImg& band) {
    const Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(band);
    const bool empty = hasNoPixels(in);
    Kdi::tagIMAGEINFO desc = m_saved;
    desc.ulSize = Kdi::kImageInfoSize;
    // With 3 lines held, a last band of 50 needs an image of 53. An empty band needs one of 3, and
    // the kernel is then called without a source.
    desc.lHeight = m_saved.lHeight + (empty ? 0 : in.lHeight);
    desc.tImageSize = CImg::calcSize(desc.lSync, desc.lHeight, desc.lSpp, desc.ulRGBOrder);
    CImg out;
    const int made = makeImage(desc, nullptr, out);
    if (made != kIPDone)
        return made;
    tagKDIIMAGEINFO d = viewOf(out);
    tagKDIIMAGEINFO s = toKdiInfo(in);
    if (const int r = callKernel(EdgeFuncFinishEx, &d, empty ? nullptr : &s); r != kIPDone)
        return r;
    // The band is replaced only once the kernel has succeeded; on failure it keeps its own image.
    band.attachImg(out);
    m_saved = Kdi::tagIMAGEINFO{};
    return kIPDone;
}

int CEmphasisEdge::IP(CImg& image) {
    return guarded([&] { return wholePage(image); });
}

int CEmphasisEdge::IPFirst(CImg& band) {
    return guarded([&] { return firstBand(band); });
}

int CEmphasisEdge::IPMiddle(CImg& band) {
    return guarded([&] {
        if (m_lLines == 0)
            return firstBand(band);
        return inPlace(EdgeFuncContEx, band);
    });
}

int CEmphasisEdge::IPLast(CImg& band) {
    return guarded([&] {
        if (m_lLines == 0)
            return wholePage(band);
        int r = kIPDone;
        // Held lines need a larger image. With none held the band is finished in place, and an
        // empty band needs no call.
        if (m_saved.lHeight > 0) {
            r = lastBandHolding(band);
        } else if (!hasNoPixels(*static_cast<Kdi::tagIMAGEINFO*>(band))) {
            r = inPlace(EdgeFuncFinishEx, band);
        }
        // Done whatever the result, so that the next page does not start on this one's kernel or
        // line count.
        releaseEmphasisEdgeHandle();
        m_lLines = 0;
        return r;
    });
}

} // namespace Kdi::Rasto
