// Base of the stages that work on whole pages only: their controller gathers
// the bands, so a band operation is never meant for them and answers 1; the
// settings come with the page.
#pragma once

#include "frame/IPBase.h"

namespace Kdi::Rasto {

class CWholePageStage : public CIPBase {
public:
    int IPFirst(CImg&) override { return kIPNotSupported; }
    int IPMiddle(CImg&) override { return kIPNotSupported; }
    int IPLast(CImg&) override { return kIPNotSupported; }
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }
};

} // namespace Kdi::Rasto
