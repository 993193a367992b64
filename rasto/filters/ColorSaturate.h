// Whole-page stage of the colour-saturation option: paints the paper of the
// page in its own background colour.
#pragma once

#include "frame/WholePageStage.h"

namespace Kdi::Rasto::QXT72 {

class CColorSaturate : public CWholePageStage {
public:
    const char* getName() const override { return "ColorSaturate"; }
    int IP(CImg& image) override;
    int setInfo(CImg&, void*) override { return kIPDone; }
};

} // namespace Kdi::Rasto::QXT72
