// Whole-page stage that removes the shadow at the document's top edge
// (front) or bottom edge (back).
#pragma once

#include "frame/WholePageStage.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

inline constexpr uint32_t kRmvShadowInfoSize = 16;

struct tagRMVSHADOWINFO {
    uint32_t ulSize;
    int32_t lLength; // rows from the top edge to the bottom edge of the document
    int32_t lOffset; // row of the document's top edge
    uint32_t bFront; // 1: shadow at the top edge, 0: at the bottom edge
};
static_assert(sizeof(tagRMVSHADOWINFO) == kRmvShadowInfoSize);

class CRmvShadow : public CWholePageStage {
public:
    const char* getName() const override { return "RmvShadow"; }
    int IP(CImg& image) override;
    int setInfo(CImg& image, void* info) override;

private:
    tagRMVSHADOWINFO m_info{};
};

} // namespace Kdi::Rasto::QXT72
