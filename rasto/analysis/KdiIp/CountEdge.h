// Edge count of a page: the page is reduced to one bit per pixel and every
// place where a pixel differs from its right neighbour (an X edge) or from
// the pixel below it (a Y edge) inside a rectangle is counted.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/RastoExport.h"

#include <cstdint>

inline constexpr uint32_t kCountEdgeInfoSize = 40;

struct tagCOUNT_EDGE_INFO {
    uint32_t ulSize;       // at least 40; only the first 40 bytes are read
    int32_t lBinalizeKind; // binarisation kind for gray and colour pages
    int32_t lSlice1;
    int32_t lSlice2;
    int32_t lLeft;    // first counted column
    int32_t lTop;     // first counted line
    int32_t lRight;   // column after the last counted one
    int32_t lBottom;  // line after the last counted one
    uint32_t ulXEdge; // out
    uint32_t ulYEdge; // out
};
static_assert(sizeof(tagCOUNT_EDGE_INFO) == kCountEdgeInfoSize);

// 0 with the two counts written; -1 with the cause in the last-error word
// (-1 bad record or image, 8 not enough memory, or the binariser's code).
// Pages of a layout other than 1-bit, 8-bit gray and pixel-order 24-bit
// colour count nothing: 0, and the count words keep the caller's values.
extern "C" RASTO_API int CountEdge(tagKDIIMAGEINFO* image, tagCOUNT_EDGE_INFO* info);

namespace Kdi::Rasto::Analysis {

// CountEdge for a caller that only asks whether the page has more than
// `enough` edges (X and Y together): a colour page may stop after a plane
// once that is certain, and then its counts are less than the whole count
// but still more than `enough`. Counts of `enough` or fewer are exact.
int CountEdgeBeyond(tagKDIIMAGEINFO* image, tagCOUNT_EDGE_INFO* info, uint64_t enough);

} // namespace Kdi::Rasto::Analysis
