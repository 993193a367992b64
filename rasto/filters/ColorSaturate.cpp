/*
 * Runs the colour saturation kernel over a whole 8-bit page. IP refuses other depths, passes over
 * empty pages, then describes the page and a region covering all of it to ColorSaturation and
 * turns the kernel's result into a stage code.
 */
#include "filters/ColorSaturate.h"

#include "filters/KdiIp/ColorSaturation.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"

namespace Kdi::Rasto::QXT72 {
namespace {

// The stage's edge threshold per sample, a little above the kernel's default.
constexpr int32_t kStageEdgeThreshold = 15;

} // namespace

int CColorSaturate::IP(CImg& image) {
    const Kdi::tagIMAGEINFO& page = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (page.lBps != 8)
        return kIPBadParameter;
    if (hasNoPixels(page))
        return kIPDone;
    tagKDIIMAGEINFO kdi = toKdiInfo(page);
    tagCOLOR_SATURATION_INFO info{};
    info.ulSize = kColorSaturationInfoSize;
    info.ulCommand = kSaturationAllInOne;
    info.lReserved = -1;
    info.lEdgeThreshold = kStageEdgeThreshold;
    info.ptTopLeft = {0, 0};
    // The far corners are the width and height themselves, not one less: a 100 by 50 page gives
    // (100, 0), (0, 50) and (100, 50).
    info.ptTopRight = {page.lWidth, 0};
    info.ptBottomLeft = {0, page.lHeight};
    info.ptBottomRight = {page.lWidth, page.lHeight};
    info.ulPaintMode = kPaintBackground;
    switch (ColorSaturation(&kdi, &info)) {
    case kSaturationDone:
        return kIPDone;
    case kSaturationNoMemory:
        return kIPOutOfMemory;
    default:
        return kIPBadParameter;
    }
}

} // namespace Kdi::Rasto::QXT72
