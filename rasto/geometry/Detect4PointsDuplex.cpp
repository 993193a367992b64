/*
 * Runs both sides of a sheet through one detector, with a single handle and one request per phase.
 * setInfo keeps the settings and starts the detector; setInfoMiddle and setInfoLast put in the
 * back band that belongs to the coming front band, so they must run before it is processed.
 * runPhase then joins the two bands in one request. The four-point records and the back image are
 * held by pointer and must stay alive while phases still run.
 */
#include "geometry/Detect4PointsDuplex.h"

#include "frame/RastoLog.h"

namespace Kdi::Rasto::QXT72 {
namespace {

// Checks in order; with log the first failure writes its line.
bool usable(const tagDETECT4POINTSDUPLEXSTAGEINFO* info, bool log) {
    // Each test reads only pointers that the tests before it found non-null, so their order must
    // stay.
    const char* failure = nullptr;
    if (info == nullptr)
        failure = "CDetect4PointsDuplex::setInfo lpInfo = NULL.";
    else if (info->ulSize != kDetect4PointsDuplexStageInfoSize)
        failure = "CDetect4PointsDuplex::setInfo size error.";
    else if (info->pFrontInfo == nullptr || info->pBackInfo == nullptr)
        failure = "CDetect4PointsDuplex::setInfo front or back = NULL.";
    else if (info->pFrontInfo->ulSize != kDetect4PointsInfoSize ||
             info->pBackInfo->ulSize != kDetect4PointsInfoSize)
        failure = "CDetect4PointsDuplex::setInfo front or back size error.";
    // Only setInfo asks for the log line; a bad record in the middle or last call shows just in
    // the result code.
    if (failure != nullptr && log)
        Kdi::KdiLogger::writeLog("%s", failure);
    return failure == nullptr;
}

} // namespace

int CDetect4PointsDuplex::runPhase(int32_t phase, const tagKDIIMAGEINFO& front) {
    if (m_info.pFrontInfo == nullptr || m_info.pBackInfo == nullptr)
        return kIPBadParameter;
    tagDETECT4POINTSINFO& frontInfo = *m_info.pFrontInfo;
    tagDETECT4POINTSINFO& backInfo = *m_info.pBackInfo;
    CDetect4PointsCall call(phase, m_handle, m_info.sensorPos, m_info.lShadowID, frontInfo,
                            m_info.bDirection180Front != 0);
    tagKDIIMAGEINFO back{};
    if (m_info.pBackImage != nullptr)
        back = Detect4PointsBandInfo(*m_info.pBackImage);
    // Passing null for a missing back image matters: the address of the empty local record would
    // look like a real band. setDuplex copies the record, so the local one need not outlast it.
    call.setDuplex(m_info.lDuplexOffset, backInfo, m_info.bDirection180Back != 0,
                   m_info.pBackImage != nullptr ? &back : nullptr, m_info.bCarrierSheet != 0);
    tagKDIIMAGEINFO described = front;
    const int r = detect(&described, &call.request);
    m_handle = call.request.hHandle;
    if (r == 0 && phase == kPhaseResult) {
        const auto& q = call.request;
        WriteFourPoints(frontInfo, q.leftTop, q.rightTop, q.leftBottom, q.rightBottom, q.rectXY, q.rectSize,
                        q.slantVector);
        // The detector puts the back side's answers into the scan record, not into the request as
        // for the front.
        const auto& s = call.scan;
        WriteFourPoints(backInfo, s.leftTopBack, s.rightTopBack, s.leftBottomBack, s.rightBottomBack,
                        s.rectXYBack, s.rectSizeBack, s.slantVectorBack);
    }
    return Detect4PointsResult(r);
}

int CDetect4PointsDuplex::setInfo(CImg& image, void* info) {
    const auto* record = static_cast<const tagDETECT4POINTSDUPLEXSTAGEINFO*>(info);
    if (!usable(record, true))
        return kIPBadParameter;
    m_info = *record;
    return startPage(image, m_info.lWidth, m_info.lHeight);
}

int CDetect4PointsDuplex::setInfoMiddle(CImg&, void* info) {
    const auto* record = static_cast<const tagDETECT4POINTSDUPLEXSTAGEINFO*>(info);
    if (!usable(record, false))
        return kIPBadParameter;
    // Nothing else is taken over: sizes, offsets and the record pointers stay those of setInfo.
    m_info.pBackImage = record->pBackImage;
    return kIPDone;
}

int CDetect4PointsDuplex::setInfoLast(CImg&, void* info) {
    const auto* record = static_cast<const tagDETECT4POINTSDUPLEXSTAGEINFO*>(info);
    if (!usable(record, false) || m_info.pFrontInfo == nullptr || m_info.pBackInfo == nullptr)
        return kIPBadParameter;
    // Late values go into the records kept from setInfo, since the results are written there too;
    // the records passed here are only read.
    CopyLateSettings(*m_info.pFrontInfo, *record->pFrontInfo);
    CopyLateSettings(*m_info.pBackInfo, *record->pBackInfo);
    m_info.pBackImage = record->pBackImage;
    return kIPDone;
}

int CDetect4PointsDuplex::IP(CImg& page) {
    // The back page is the one last set in the settings, normally by setInfo.
    return runPhases({kPhaseWholePage, kPhaseResult, kPhaseRelease}, Detect4PointsBandInfo(page));
}

} // namespace Kdi::Rasto::QXT72
