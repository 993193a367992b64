// Settings of the raw-data arrangement stages, built by the model pipeline.
#pragma once

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

inline constexpr uint32_t kCollectArrayInfoSize = 28;

// Sensor pixels to drop; all 0 for this model and not applied.
struct tagDUMMYPIXELS {
    uint32_t left;
    uint32_t middle;
    uint32_t right;
};

struct tagCOLLECTARRAYINFO {
    uint32_t ulSize;
    tagDUMMYPIXELS DummyPixels;
    int32_t lWidth;  // pixels per line of one side
    int32_t lHeight; // lines expected
    uint32_t ulReserved;
};
static_assert(sizeof(tagCOLLECTARRAYINFO) == kCollectArrayInfoSize);

} // namespace Kdi::Rasto::QXT72
