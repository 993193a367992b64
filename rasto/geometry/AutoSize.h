// Whole-page crop to the document rectangle the corner detection found.
#pragma once

#include "frame/Img.h"
#include "frame/WholePageStage.h"

#include <cstdint>

namespace Kdi::Rasto {

inline constexpr uint32_t kAutoSizeStageInfoSize = 20;

struct tagAUTOSIZESTAGEINFO {
    uint32_t ulSize;
    int32_t lX;
    int32_t lY;
    int32_t lWidth;
    int32_t lHeight;
};
static_assert(sizeof(tagAUTOSIZESTAGEINFO) == kAutoSizeStageInfoSize);

class CAutoSize : public CWholePageStage {
public:
    const char* getName() const override { return "AutoSize"; }
    int IP(CImg& page) override;
    // A null record keeps the previous rectangle; 1-bit pages are not handled.
    int setInfo(CImg& image, void* info) override;

private:
    tagAUTOSIZESTAGEINFO m_info{kAutoSizeStageInfoSize, 0, 0, 0, 0};
};

} // namespace Kdi::Rasto
