// Base of the two bilevel clean-up stages: whole-page stages (their controller
// gathers the bands) that take an 8-byte record and work on 1-bit pages.
#pragma once

#include "frame/Img.h"
#include "frame/WholePageStage.h"

#include <cstdint>

namespace Kdi::Rasto {

// Size of the stages' 8-byte records.
inline constexpr uint32_t kBilevelFilterInfoSize = 8;

class CBilevelStage : public CWholePageStage {
public:
    int IP(CImg& image) override;

protected:
    // The page, checked to be a 1-bit line set inside its block.
    virtual int filter(CImg& page) = 0;
};

} // namespace Kdi::Rasto
