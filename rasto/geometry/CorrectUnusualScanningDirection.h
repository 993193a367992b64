// Repairs a page fed in the opposite direction: cuts it to the scanned
// length, turns it by 180 degrees (or mirrors it), and moves the detection
// and shadow results already held for the page to where they now lie.
#pragma once

#include "frame/Img.h"
#include "frame/WholePageStage.h"
#include "pipeline/FilterInfo.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

// Modes.
inline constexpr int32_t kUnusualNothing = 0;
inline constexpr int32_t kUnusualTurn180 = 2;
inline constexpr int32_t kUnusualNothingToo = 4;
inline constexpr int32_t kUnusualCutOnly = 6; // cut, then answer 1
inline constexpr int32_t kUnusualMirror = 8;
// Other values cut and move the results without turning.

struct tagCORRECTUNUSUALSCANNINGINFO {
    int32_t lMode;
    int32_t lLength; // scanned document length in lines
    int32_t lTopMargin;
    int32_t lBottomMargin;
    tagDETECT4POINTSINFO* pDetect4PointsInfo; // or null
    tagSHADOWAREAINFO* pShadowAreaInfo;       // or null
    uint8_t bPageSize;                        // not read
};

class CCorrectUnusualScanningDirection : public CWholePageStage {
public:
    const char* getName() const override { return "CorrectUnusualScanningDirection"; }
    int IP(CImg& page) override { return CorrectUnusualScanningDirection(page); }
    int setInfo(CImg& image, void* info) override;

    int CorrectUnusualScanningDirection(CImg& page);

private:
    int CorrectUnusualScanningF180(CImg& page);
    int CorrectUnusualScanningMirror(CImg& page);

    tagCORRECTUNUSUALSCANNINGINFO m_info{};
};

} // namespace Kdi::Rasto::QXT72
