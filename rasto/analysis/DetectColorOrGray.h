// Pipeline stage "DetectColorOrGray": when the user lets the scanner choose
// the colour mode per page, decides colour, gray or black-and-white from the
// colour and the gray test; the pipeline converts the page accordingly.
// Whole pages only. A failed test leaves the verdict at colour.
#pragma once

#include "analysis/ColorOrGrayThresholdBuilder.h"
#include "analysis/KdiIp/DetectGray.h"
#include "frame/WholePageStage.h"
#include "pipeline/NormalFilterInfo.h"
#include "pipeline/StageFactory.h"

#include <cstdint>

namespace Kdi::Rasto {

// Verdicts.
inline constexpr int32_t kVerdictColor = 0;
inline constexpr int32_t kVerdictGray = 1;
inline constexpr int32_t kVerdictBlackWhite = 2;

class CDetectColorOrGray : public CWholePageStage {
public:
    const char* getName() const override { return "DetectColorOrGray"; }
    // 0, 2 the colour test failed, 3 not enough memory, 4 any other failure.
    int IP(CImg& image) override;
    int setInfo(CImg& image, void* info) override;

    int DetectColorOrGray(CImg& page, int32_t phase);

    // The records of the colour and the gray test for a page.
    static tagDETECT_COLOR_INFO ColorRecord(const tagKDIIMAGEINFO& page,
                                            const tagDETECTCOLORORGRAYINFO& settings, int32_t phase,
                                            ColorOrGrayThresholdBuilder* builder);
    tagDETECT_GRAY_INFO GrayRecord(const tagKDIIMAGEINFO& page) const;
    // A code of either test as a stage result: 2 bad argument, 3 not enough
    // memory, 4 anything else.
    static int ResultOf(uint32_t code);

private:
    const tagDETECTCOLORORGRAYINFO& settings() const { return *m_info.pDetectColorOrGrayInfo; }
    ColorOrGrayThresholdBuilder* builder() const {
        return static_cast<ColorOrGrayThresholdBuilder*>(m_info.pThresholdBuilder);
    }

    // The gray test's level rides in the last reserved word.
    tagDETECTCOLORORGRAYSTAGEINFO m_info{};
};

} // namespace Kdi::Rasto
