// Bilevel clean-up stage: removes isolated dots of both values and smooths
// stroke edges (one-pixel notches and bumps) of a 1-bit page.
#pragma once

#include "filters/BilevelStage.h"

namespace Kdi::Rasto {

struct tagBINIPFILTERINFO {
    uint32_t ulSize; // 8
    uint32_t type;   // bit 0 remove isolated dots, bit 1 smooth edges
};
static_assert(sizeof(tagBINIPFILTERINFO) == 8);

class CBinIPFilter : public CBilevelStage {
public:
    const char* getName() const override { return "BinIPFilter"; }
    int setInfo(CImg& image, void* info) override;

protected:
    int filter(CImg& page) override;

private:
    tagBINIPFILTERINFO m_info{kBilevelFilterInfoSize, 0};
};

} // namespace Kdi::Rasto
