/*
 * Makes the stages a pipeline drives and hands each one over as a CIPBase the caller owns. Most
 * factories take no settings; the blank-page one fixes its own and the text-direction one passes a
 * path through. Two helpers cover what CIPBase cannot express: reading an orientation result and
 * building the thresholds for colour detection.
 */
#include "pipeline/StageFactory.h"

#include "analysis/ColorOrGrayThresholdBuilder.h"
#include "analysis/DetectColorOrGray.h"
#include "analysis/DetectRes.h"
#include "analysis/IsBlankPage.h"
#include "analysis/TextImageDirection.h"
#include "geometry/Rotate90x.h"

namespace Kdi::Rasto {

std::unique_ptr<CIPBase> createDetectColorOrGray() {
    return std::make_unique<CDetectColorOrGray>();
}

std::unique_ptr<CIPBase> createDetectRes() {
    return std::make_unique<CDetectRes>();
}

std::unique_ptr<CIPBase> createSkewCorrection() {
    return std::make_unique<CSkewCorrection>();
}

std::unique_ptr<CIPBase> createRotate90x() {
    return std::make_unique<CRotate90x>();
}

// Resolution and addend pairs of the blank-page stage's bit-and-edge measure.
const double dBlankSkipPlus[20] = {100, -0.16, 150, 0.36,  200, -0.1, 240, -0.1, 300, -0.17,
                                   400, -0.27, 600, -0.44, 0,   0,    0,   0,    0,   0};

std::unique_ptr<CIPBase> createIsBlankPage() {
    // The table has static storage, so the pointer given here stays valid for the stage's
    // lifetime.
    return std::make_unique<CIsBlankPage>(257, dBlankSkipPlus, false);
}

std::unique_ptr<CIPBase> createPutImageOnSide() {
    return std::make_unique<CPutImageOnSide>();
}

std::unique_ptr<CIPBase> createTextImageDirection(const char* ocrPath) {
    return std::make_unique<CTextImageDirection>(ocrPath);
}

bool textImageDirectionResult(const CIPBase& stage, int32_t& degree, double& radian) {
    // The cast goes sideways from CIPBase to an unrelated interface, so it works for whichever
    // stage class implements both. The pointer form yields null instead of throwing for other
    // stages.
    const auto* result = dynamic_cast<const CTextImageDirectionResult*>(&stage);
    degree = result ? result->detectedDegree() : 0;
    radian = result ? result->detectedRadian() : 0.0;
    return result != nullptr;
}

// The builder's table row follows the calibration; the gray amount is not
// used by its thresholds.
std::shared_ptr<void> createColorOrGrayThresholdBuilder(int32_t sensitivity, bool srgbCalibration,
                                                        uint32_t /*grayAmount*/) {
    // Typed as the base before it becomes void, so the erased pointer is a
    // ColorOrGrayThresholdBuilder address and must be cast back to that type. The shared count
    // still destroys the derived object.
    std::shared_ptr<ColorOrGrayThresholdBuilder> builder =
        std::make_shared<ColorOrGrayThresholdBuilderImp>(sensitivity, srgbCalibration ? 1 : 0);
    return builder;
}

} // namespace Kdi::Rasto

namespace Kdi::Rasto::QXT72 {

std::unique_ptr<CIPBase> createDetect4Points() {
    return std::make_unique<CDetect4Points>();
}

std::unique_ptr<CIPBase> createDetect4PointsDuplex() {
    return std::make_unique<CDetect4PointsDuplex>();
}

std::unique_ptr<CIPBase> createCorrectUnusualScanningDirection() {
    return std::make_unique<CCorrectUnusualScanningDirection>();
}

} // namespace Kdi::Rasto::QXT72
