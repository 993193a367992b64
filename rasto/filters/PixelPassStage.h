// Base of the stages that run one in-place pass per call, the same for a whole
// page and for every band, and take their settings at the whole page or first band.
#pragma once

#include "frame/IPBase.h"

namespace Kdi::Rasto {

class CPixelPassStage : public CIPBase {
public:
    int IP(CImg& image) override { return pass(image); }
    int IPFirst(CImg& band) override { return pass(band); }
    int IPMiddle(CImg& band) override { return pass(band); }
    int IPLast(CImg& band) override { return pass(band); }
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

protected:
    virtual int pass(CImg& image) = 0;
};

} // namespace Kdi::Rasto
