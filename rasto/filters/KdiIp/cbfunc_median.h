// Median-window binariser (kind 5): from a page's ninth line on, a pixel is
// black below the median of the 9 by 9 window of the eight lines before it
// and its own. The first seven lines are cut with the fixed slice.
#pragma once

#include "filters/KdiIp/cbfunc.h"

#include <cstddef>
#include <vector>

class CBFuncMedian : public CBFunc {
public:
    CBFuncMedian();

    using CBFunc::Line;
    using CBFunc::Start;
    void Line() override;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) override;

    size_t StoreSize() const { return m_store.size(); }

private:
    // Whether the store holds eight lines of the current width.
    bool StoreFits() const;
    void MedianLine(uint8_t* slot);

    std::vector<uint8_t> m_store; // eight source lines, the oldest replaced first
};
