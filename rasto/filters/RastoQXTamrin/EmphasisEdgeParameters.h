// Edge-emphasis parameters of this scanner model by level 1..5, and the
// stage record the filter chain builds from them.
#pragma once

#include "filters/RastoQXTamrin/EmphasisEdge.h"

#include <cstdint>

namespace Kdi::Rasto {

inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_THRESHOLD[5] = {0, 255, 224, 192, 255};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_NUMERATOR[5] = {0, 1, 1, 1, 1};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_DENOMINATOR[5] = {0, 16, 8, 8, 4};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_THRESHOLD[5] = {0, 128, 192, 64, 64};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_NUMERATOR[5] = {0, 1, 1, 1, 1};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_DENOMINATOR[5] = {0, 16, 32, 16, 2};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_THRESHOLD[5] = {255, 0, 255, 255, 255};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_NUMERATOR[5] = {0, 0, 1, 1, 1};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_DENOMINATOR[5] = {64, 0, 16, 8, 8};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_THRESHOLD[5] = {128, 0, 192, 192, 128};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_NUMERATOR[5] = {-1, 0, 1, 1, 1};
inline constexpr int32_t EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_DENOMINATOR[5] = {16, 0, 32, 8, 4};

// Builds the stage record for an edge-emphasis level and a page of spp samples
// per pixel. False when the stage is not to run: a level outside 1..5 (the
// tables have no entry for it) or a level whose six parameters are all 0.
bool buildEmphasisEdgeV3Info(uint32_t emphasisLevel, int32_t spp, tagEMPHASISEDGEV3INFO& info);

} // namespace Kdi::Rasto
