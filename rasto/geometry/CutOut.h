// Whole-page cut-out: a rectangle of the page goes into a new page of the
// output size, on a background of the platen colour; a rectangle that fills
// the whole output is cut out of the page where it lies.
#pragma once

#include "frame/Img.h"
#include "frame/WholePageStage.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

class CShading;

inline constexpr uint32_t kCutOutStageInfoSize = 40;

struct tagCUTOUTSTAGEINFO {
    uint32_t ulSize;
    int32_t lSrcXOffset; // top-left corner of the rectangle in the page
    int32_t lSrcYOffset;
    int32_t lWidth;
    int32_t lHeight;
    int32_t lDstXOffset; // where it goes in the output
    int32_t lDstYOffset;
    int32_t lOutWidth;
    int32_t lOutHeight;
    CShading* pShading; // paints the output first; null: no painting
};

class CCutOut : public CWholePageStage {
public:
    const char* getName() const override { return "CutOut"; }
    int IP(CImg& page) override;
    int setInfo(CImg& image, void* info) override;

private:
    int cutInPlace(CImg& page, int64_t left, int64_t top) const;

    tagCUTOUTSTAGEINFO m_info{kCutOutStageInfoSize, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
};

} // namespace Kdi::Rasto::QXT72
