// The page-geometry and page-analysis stages the pipelines drive, reached
// through one factory each, with the requests the pipelines build for them.
// The pipelines make each stage, one per side, when a page first needs it.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"
#include "frame/KdiRect.h"
#include "geometry/CorrectUnusualScanningDirection.h"
#include "geometry/Detect4Points.h"
#include "geometry/Detect4PointsDuplex.h"
#include "geometry/PutImageOnSide.h"
#include "geometry/SkewCorrection.h"
#include "pipeline/FilterInfo.h"
#include "pipeline/NormalFilterInfo.h"

#include <cstdint>
#include <memory>

namespace Kdi::Rasto {

// Colour-or-gray detection: the verdict (1 gray, 2 black and white, other
// values colour) goes to *pResult.
struct tagDETECTCOLORORGRAYSTAGEINFO {
    uint32_t ulSize; // 32
    tagDETECTCOLORORGRAYINFO* pDetectColorOrGrayInfo;
    void* pThresholdBuilder; // from createColorOrGrayThresholdBuilder, or null
    uint8_t ucBinarizeThreshold;
    uint8_t ucWhiteThreshold;
    uint8_t ucLowerGrayThreshold;
    uint8_t ucHigherGrayThreshold;
    int32_t* pResult;
    int32_t reserved[3];
};
inline constexpr uint32_t kDetectColorOrGrayStageInfoSize = 32;

// Useful-resolution detection: the resolution found (0 or less: none) goes to *pResolution.
struct tagDETECTRESSTAGEINFO {
    uint32_t ulSize; // 24
    int32_t* pResolution;
    int32_t lTopMargin;
    int32_t lBottomMargin;
    int32_t lLeftMargin;
    int32_t lRightMargin;
};
inline constexpr uint32_t kDetectResStageInfoSize = 24;

// Blank-page test: the verdict byte (1 blank) goes to *pResult.
struct tagISBLANKPAGESTAGEINFO {
    uint32_t ulSize; // 24
    uint32_t ulRatioThreshold;
    int32_t lBlankSkipSlice;
    int32_t lThreshold;
    uint8_t* pResult;
    uint8_t ucLevel1;
    uint8_t ucLevel2;
};
inline constexpr uint32_t kIsBlankPageStageInfoSize = 24;

// Each returns a new stage; they throw std::bad_alloc when memory is short.
std::unique_ptr<CIPBase> createDetectColorOrGray();
std::unique_ptr<CIPBase> createDetectRes();
std::unique_ptr<CIPBase> createSkewCorrection();
std::unique_ptr<CIPBase> createRotate90x();
std::unique_ptr<CIPBase> createIsBlankPage();
std::unique_ptr<CIPBase> createPutImageOnSide();
// Takes the path of the orientation data when the stage is made.
std::unique_ptr<CIPBase> createTextImageDirection(const char* ocrPath);

// What a text-orientation stage reports about the last page it saw.
class CTextImageDirectionResult {
public:
    virtual ~CTextImageDirectionResult() = default;
    virtual int32_t detectedDegree() const = 0;
    virtual double detectedRadian() const = 0;
};

// The orientation a text-orientation stage found on its last page; false
// (both 0) when the stage reports none.
bool textImageDirectionResult(const CIPBase& stage, int32_t& degree, double& radian);

// Threshold builder handed to the colour-or-gray detection for one page;
// null when there is none.
std::shared_ptr<void> createColorOrGrayThresholdBuilder(int32_t sensitivity, bool srgbCalibration,
                                                        uint32_t grayAmount);

} // namespace Kdi::Rasto

namespace Kdi::Rasto::QXT72 {

std::unique_ptr<CIPBase> createDetect4Points();
std::unique_ptr<CIPBase> createDetect4PointsDuplex();
std::unique_ptr<CIPBase> createCorrectUnusualScanningDirection();

} // namespace Kdi::Rasto::QXT72
