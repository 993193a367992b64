// Show-through removal: lifts bright colour pixels towards white by an amount
// that grows with the product of their samples.
#pragma once

#include "filters/PixelPassStage.h"

#include <cstdint>

namespace Kdi::Rasto {

struct tagERASEBACKPAGEINFO {
    uint32_t ulSize;        // 12
    uint32_t ulCoefficient; // strength 1..7
    uint32_t ulThreshold;   // smallest lift that is applied
};
static_assert(sizeof(tagERASEBACKPAGEINFO) == 12);
inline constexpr uint32_t kEraseBackPageInfoSize = 12;

// Factor f of strengths 1..7.
inline constexpr int32_t COEFFICIENT[7] = {64, 128, 256, 512, 1024, 2048, 4096};

class CEraseBackPage : public CPixelPassStage {
public:
    const char* getName() const override { return "EraseBackPage"; }
    int setInfo(CImg& image, void* info) override;

protected:
    int pass(CImg& image) override { return EraseBackPage(image); }

private:
    int EraseBackPage(CImg& image) const;

    tagERASEBACKPAGEINFO m_info{kEraseBackPageInfoSize, 1, 0};
};

} // namespace Kdi::Rasto
