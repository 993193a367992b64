// Edge-extracting binarisation (kind 10): every block whose gradient is
// strong, or moderate in an active area, becomes a black 4 by 4 square.
#pragma once

#include "filters/KdiIp/cbfunc.h"
#include "filters/KdiIp/cbfunc_blockinfo.h"

class CBFuncExtractEdge : public CBFunc {
public:
    using CBFunc::Line;
    using CBFunc::Rect;
    void Line() override {}
    void Rect() override;
};

namespace ExtractEdge {

// Sets the edge squares in dst (bits already set stay set); false for a
// source that is not 8-bit single-sample.
bool ExtractEdge(tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src, const BinBlock::Params& p);

} // namespace ExtractEdge
