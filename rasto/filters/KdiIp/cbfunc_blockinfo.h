// Block measures and the parameter mapping shared by the adaptive-region and
// the edge-extracting binarisers. A block is 8 by 8 pixels on a 4-pixel grid:
// block (bx, by) covers pixels 4bx..4bx+7 of lines 4by..4by+7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace BinBlock {

inline constexpr int32_t kGrid = 4;
inline constexpr int32_t kBlock = 8;

// Blocks across a width or height (0 when it is below one block).
inline int32_t BlockCount(int32_t pixels) {
    return pixels < kBlock ? 0 : (pixels - kGrid) / kGrid;
}

struct Measure {
    int32_t gradient; // |lower half - upper half| + |right half - left half|
    int32_t activity; // sum of absolute neighbour differences, across and down
    int32_t midRange; // (max + min) / 2
};

// The six parameters of both binarisers, from the request's two slices.
struct Params {
    int32_t A, B, C, D, E, F;
};

// y0 - trunc(x0 (y1 - y0) / (x1 - x0)) + trunc(x (y1 - y0) / (x1 - x0)); y0
// when x0 = x1 or y0 = y1. Results (and the parameters) are held within
// +-INT32_MAX / 8, so that slices from outside 0 to 255 cannot overflow.
int32_t GetLinearY(int32_t x, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
Params ParamsFromSlices(int32_t firstSlice, int32_t secondSlice);

// Plain and SSE2 forms of one block's measures.
Measure IntegralGetBlockInfo(const uint8_t* p, ptrdiff_t stride);
Measure GetBlockInfo(const uint8_t* p, ptrdiff_t stride);

// Plain and SSE2 forms of a block's mid-range alone.
int32_t IntegralGetBlockMidRange(const uint8_t* p, ptrdiff_t stride);
int32_t GetBlockMidRange(const uint8_t* p, ptrdiff_t stride);

// Measures (or mid-ranges) of every block of a gray image, row by row; the
// form is chosen once per call.
void MeasureBlocks(const uint8_t* img, ptrdiff_t stride, int32_t bw, int32_t bh, std::vector<Measure>& out);
void MeasureMidRanges(const uint8_t* img, ptrdiff_t stride, int32_t bw, int32_t bh, uint8_t* out);

} // namespace BinBlock
