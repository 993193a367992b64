/*
 * Copies the page's size and resolution and the margins of the stage record into a request, runs
 * the resolution test and passes its answer on through the record's result pointer. Without a
 * prior setInfo the margins are zero and the answer goes nowhere.
 */
#include "analysis/DetectRes.h"

#include "analysis/KdiIp/DetectResolution.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"

namespace Kdi::Rasto {

int CDetectRes::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagDETECTRESSTAGEINFO*>(info);
    if (record == nullptr || record->ulSize != kDetectResStageInfoSize)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CDetectRes::IP(CImg& image) {
    tagKDIIMAGEINFO page = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(image));
    // The answer is a single resolution for both axes, so unequal ones are turned away before
    // anything is written.
    if (page.lXResolution != page.lYResolution)
        return kIPNotSupported;
    tagDETECT_RESOLUTION_INFO request{};
    request.ulSize = kDetectResolutionInfoSize;
    request.lType = kDetectResAllInOne;
    request.lWidth = page.lWidth;
    request.lHeight = page.lHeight;
    request.lXResolution = page.lXResolution;
    request.lYResolution = page.lYResolution;
    request.lEdgeThreshold = request.lEdgeRatio = request.lBlockSize = -1; // the defaults
    request.lLeftMargin = m_info.lLeftMargin;
    request.lRightMargin = m_info.lRightMargin;
    request.lTopMargin = m_info.lTopMargin;
    request.lBottomMargin = m_info.lBottomMargin;
    // Whatever the failure code, the stage reports a bad parameter and leaves the caller's value
    // as it was.
    if (DetectResolution(&page, &request) != 0)
        return kIPBadParameter;
    if (m_info.pResolution != nullptr)
        *m_info.pResolution = request.lResultResolution;
    return kIPDone;
}

} // namespace Kdi::Rasto
