/*
 * Measures the overlapping blocks of a gray page and blackens the top left 4 by 4 pixels of those
 * that pass the edge test; Rect hands this routine to RunBlockKind.
 */
#include "filters/KdiIp/cbfunc_extractedge.h"

#include <vector>

namespace ExtractEdge {

bool ExtractEdge(tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src, const BinBlock::Params& p) {
    if (src.lBps != 8 || src.lSpp != 1)
        return false;
    const int32_t bw = BinBlock::BlockCount(src.lWidth);
    const int32_t bh = BinBlock::BlockCount(src.lHeight);
    // A page smaller than one block has no edges to mark.
    if (bw == 0 || bh == 0)
        return true;
    std::vector<BinBlock::Measure> m;
    BinBlock::MeasureBlocks(src.pImg, src.lSync, bw, bh, m);
    const BinBlock::Measure* block = m.data();
    for (int32_t by = 0; by < bh; ++by)
        for (int32_t bx = 0; bx < bw; ++bx, ++block) {
            const bool edge =
                block->gradient > 8 * p.A || (block->activity > 8 * p.D && block->gradient > 8 * p.C);
            if (!edge)
                continue;
            // Two squares share a byte, the even block in its high half, so bits are ORed in. A
            // width of 16 has 3 blocks, which leaves pixels 12 to 15 untouched.
            const uint8_t nibble = bx % 2 == 0 ? 0xF0 : 0x0F;
            for (int32_t y = by * BinBlock::kGrid; y < (by + 1) * BinBlock::kGrid; ++y)
                dst.pImg[y * ptrdiff_t{dst.lSync} + bx / 2] |= nibble;
        }
    return true;
}

} // namespace ExtractEdge

void CBFuncExtractEdge::Rect() {
    RunBlockKind(ExtractEdge::ExtractEdge);
}
