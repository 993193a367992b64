// Four-point detection stage of one side: passes every band through unchanged,
// hands it to the kind-13 slant-and-size detector, and at the end of the page
// writes the corners, document rectangle and slant into the data source's
// four-point record.
#pragma once

#include "geometry/Detect4PointsCall.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

inline constexpr uint32_t kDetect4PointsStageInfoSize = 40;

struct tagDETECT4POINTSSTAGEINFO {
    uint32_t ulSize; // 40
    tagDETECT4POINTSINFO* pDetect4PointsInfo;
    Kdi::tagPOINT sensorPos[2]; // the pipeline gives -1 in all four words
    int32_t lWidth;             // page width in pixels
    int32_t lHeight;            // page length in lines
    int32_t lShadowID;          // 1 front, 0 back
    uint8_t bDirection180;      // the side was fed turned by 180 degrees
    uint8_t bBackBlack;         // black background behind the page
};

class CDetect4Points : public CDetect4PointsBase {
public:
    const char* getName() const override { return "Detect4Points"; }
    // A whole page: first band, result, release.
    int IP(CImg& page) override;
    int setInfo(CImg& image, void* info) override;
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg& band, void* info) override;

protected:
    int runPhase(int32_t phase, const tagKDIIMAGEINFO& image) override;

private:
    tagDETECT4POINTSSTAGEINFO m_info{};
};

} // namespace Kdi::Rasto::QXT72
