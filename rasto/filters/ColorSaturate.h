// Whole-page stage of the colour-saturation option: paints the paper of the
// page in its own background colour.
#pragma once

#include "frame/IPBase.h"

namespace Kdi::Rasto::QXT72 {

class CColorSaturate : public CIPBase {
public:
    const char* getName() const override { return "ColorSaturate"; }
    int IP(CImg& image) override;
    int IPFirst(CImg&) override { return kIPNotSupported; }
    int IPMiddle(CImg&) override { return kIPNotSupported; }
    int IPLast(CImg&) override { return kIPNotSupported; }
    int setInfo(CImg&, void*) override { return kIPDone; }
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }
};

} // namespace Kdi::Rasto::QXT72
