// Adaptive-region binarisation (kind 8) of a whole 8-bit gray page: every
// block is classed as flat, edge or textured, the classes are cleaned,
// textured blocks are smoothed, and each pixel is cut with a slice
// interpolated between the block centres.
#pragma once

#include "filters/KdiIp/cbfunc.h"
#include "filters/KdiIp/cbfunc_blockinfo.h"

#include <cstdint>
#include <vector>

class CBFuncAdaptRegion : public CBFunc {
public:
    using CBFunc::Line;
    using CBFunc::Rect;
    void Line() override {}
    void Rect() override;
};

namespace AdaptRegion {

// Block codes.
enum : uint8_t {
    kFlat = 0,
    kWeakEdge = 7,
    kTakenOver = 9, // a flat block an edge neighbour took over
    kTexturedEdge = 12,
    kTextured = 14,
    kStrongEdge = 15,
};

// Per-block state of one page, row by row.
struct Blocks {
    int32_t bw = 0;
    int32_t bh = 0;
    std::vector<uint8_t> code;
    std::vector<uint8_t> edgeSlice;
    std::vector<uint8_t> smoothSlice;

    void Resize(int32_t w, int32_t h);
    size_t At(int32_t bx, int32_t by) const { return static_cast<size_t>(by) * bw + bx; }
};

// Codes and edge slices from the block measures of the source.
void IpDetectEdgeInfoAndSlice(const uint8_t* src, ptrdiff_t stride, const BinBlock::Params& p, Blocks& b);
// The run filter of the rough classes, and the code change of every block
// whose class it changed.
void IpEdgeCorrection(Blocks& b);
// In a line of n classes (one byte each, stride apart): runs of 1 no longer
// than limit become 0, then runs of 0 no longer than limit become 1; the
// first and the last run of the line never change.
void FilterRuns(uint8_t* line, int32_t n, ptrdiff_t stride, int32_t limit);
// [1 2 1] smoothing in both directions, borders repeated; out is w by h packed.
void SmoothPage(const uint8_t* src, ptrdiff_t stride, int32_t w, int32_t h, uint8_t* out);
void RemoveIsolateInfo(Blocks& b);
void StrainEdge(Blocks& b);
// One row of w slices from a row of bw block slices.
void Hokan(uint8_t* row, const uint8_t* slices, int32_t bw, int32_t w);

// The whole page; false for a source that is not 8-bit single-sample.
bool AdaptRegionBin(tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src, const BinBlock::Params& p);

} // namespace AdaptRegion
