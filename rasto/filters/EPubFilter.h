// Bilevel pattern stage: thickens or thins strokes of a 1-bit page by the
// graded 3 by 3 pattern sets of level 1..6.
#pragma once

#include "filters/BilevelStage.h"

namespace Kdi::Rasto {

struct tagEPUBFILTERINFO {
    uint32_t ulSize;  // 8
    uint32_t ulLevel; // 1..6
};
static_assert(sizeof(tagEPUBFILTERINFO) == 8);

class CEPubFilter : public CBilevelStage {
public:
    const char* getName() const override { return "EPubFilter"; }
    // A level outside 1..6 has no pattern set and is refused with 2.
    int setInfo(CImg& image, void* info) override;

protected:
    int filter(CImg& page) override;

private:
    tagEPUBFILTERINFO m_info{kBilevelFilterInfoSize, 0};
};

} // namespace Kdi::Rasto
