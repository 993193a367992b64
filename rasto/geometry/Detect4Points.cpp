/*
 * Turns the stage calls of a one-sided page into detector phases. setInfo keeps the settings and
 * starts the detector, the band methods of the base class or IP then come back through runPhase,
 * and the result phase fills the four-point record. That record is held by pointer, so it must
 * outlive the page, and setInfo has to succeed first because runPhase refuses to work without the
 * pointer.
 */
#include "geometry/Detect4Points.h"

namespace Kdi::Rasto::QXT72 {
namespace {

bool usable(const tagDETECT4POINTSSTAGEINFO* info) {
    return info != nullptr && info->ulSize == kDetect4PointsStageInfoSize &&
           info->pDetect4PointsInfo != nullptr &&
           info->pDetect4PointsInfo->ulSize >= kDetect4PointsInfoMinSize;
}

} // namespace

int CDetect4Points::runPhase(int32_t phase, const tagKDIIMAGEINFO& image) {
    if (m_info.pDetect4PointsInfo == nullptr) // bands without the page's settings
        return kIPBadParameter;
    tagDETECT4POINTSINFO& record = *m_info.pDetect4PointsInfo;
    CDetect4PointsCall call(phase, m_handle, m_info.sensorPos, m_info.lShadowID, record,
                            m_info.bDirection180 != 0);
    call.scanner.bIsBackBlack = m_info.bBackBlack;
    tagKDIIMAGEINFO described = image;
    const int r = detect(&described, &call.request);
    // Taken back even when the phase failed, so that the next phase, startPage or the destructor
    // works with the handle the request now holds.
    m_handle = call.request.hHandle;
    const auto& q = call.request;
    if (r == 0 && phase == kPhaseResult)
        WriteFourPoints(record, q.leftTop, q.rightTop, q.leftBottom, q.rightBottom, q.rectXY, q.rectSize,
                        q.slantVector);
    return Detect4PointsResult(r);
}

int CDetect4Points::setInfo(CImg& image, void* info) {
    const auto* record = static_cast<const tagDETECT4POINTSSTAGEINFO*>(info);
    if (!usable(record))
        return kIPBadParameter;
    m_info = *record;
    return startPage(image, m_info.lWidth, m_info.lHeight);
}

int CDetect4Points::setInfoLast(CImg&, void* info) {
    const auto* record = static_cast<const tagDETECT4POINTSSTAGEINFO*>(info);
    if (!usable(record) || m_info.pDetect4PointsInfo == nullptr)
        return kIPBadParameter;
    // Goes into the record kept by setInfo, where the next runPhase reads it.
    CopyLateSettings(*m_info.pDetect4PointsInfo, *record->pDetect4PointsInfo);
    return kIPDone;
}

int CDetect4Points::IP(CImg& page) {
    return runPhases({kPhaseFirstBand, kPhaseResult, kPhaseRelease}, Detect4PointsBandInfo(page));
}

} // namespace Kdi::Rasto::QXT72
