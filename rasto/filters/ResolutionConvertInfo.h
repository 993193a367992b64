// Settings record of both resolution conversions (plain and moire-reducing).
#pragma once

#include <cstdint>

namespace Kdi::Rasto {

inline constexpr uint32_t kResolutionConvertInfoSize = 36;

struct tagRESOLUTIONCONVERTINFO {
    uint32_t ulSize;
    int32_t lOutWidth;
    int32_t lOutHeight;
    int32_t lOutXResolution;
    int32_t lOutYResolution;
    int32_t lInWidth;
    int32_t lInHeight;
    int32_t lInXResolution;
    int32_t lInYResolution;
};
static_assert(sizeof(tagRESOLUTIONCONVERTINFO) == kResolutionConvertInfoSize);

} // namespace Kdi::Rasto
