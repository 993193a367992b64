// Four-point detection stage of a two-sided page: called with the front band,
// the back band rides in its settings record; both pass through unchanged and
// at the end of the page the front and back four-point records receive their
// corners, rectangles and slants.
#pragma once

#include "geometry/Detect4PointsCall.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

inline constexpr uint32_t kDetect4PointsDuplexStageInfoSize = 52;

struct tagDETECT4POINTSDUPLEXSTAGEINFO {
    uint32_t ulSize; // 52
    tagDETECT4POINTSINFO* pFrontInfo;
    tagDETECT4POINTSINFO* pBackInfo;
    Kdi::tagPOINT sensorPos[2]; // -1 in all four words
    int32_t lWidth;
    int32_t lHeight;
    CImg* pBackImage;      // the back band of the current call
    int32_t lDuplexOffset; // lines between the front and back sensors
    int32_t lShadowID;     // 1
    uint8_t bDirection180Front;
    uint8_t bDirection180Back;
    uint8_t bCarrierSheet;
};

class CDetect4PointsDuplex : public CDetect4PointsBase {
public:
    const char* getName() const override { return "Detect4PointsDuplex"; }
    // A whole page: the page phase, result, release.
    int IP(CImg& page) override;
    int setInfo(CImg& image, void* info) override;
    int setInfoMiddle(CImg& band, void* info) override;
    int setInfoLast(CImg& band, void* info) override;

protected:
    int runPhase(int32_t phase, const tagKDIIMAGEINFO& front) override;

private:
    tagDETECT4POINTSDUPLEXSTAGEINFO m_info{};
};

} // namespace Kdi::Rasto::QXT72
