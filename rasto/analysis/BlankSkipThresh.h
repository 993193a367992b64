// Edge-count thresholds of the blank-page test: for each depth a polyline
// over the skip level, one per scan resolution the scanner offers.
#pragma once

#include <cstdint>

namespace Kdi::Rasto::BlankSkipThresh {

// Depth 1, 8 or 24 bits per pixel; any other depth answers 0.
int32_t GetThresh(int32_t level, int32_t depth, int32_t resolution);
int32_t GetThreshBin(int32_t level, int32_t resolution);
int32_t GetThreshGray(int32_t level, int32_t resolution);
int32_t GetThreshColor(int32_t level, int32_t resolution);
// The value at x of the line through (x1, y1) and (x2, y2), truncated.
int32_t GetThreshFrom2Point(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x);

} // namespace Kdi::Rasto::BlankSkipThresh
