// Colour emphasis: every pixel takes the mean of the two other channels, so
// ink of the chosen colour comes out dark on the gray-looking page.
#pragma once

#include "filters/ColorChannelPass.h"
#include "filters/PixelPassStage.h"

namespace Kdi::Rasto {

struct tagEMPHASISCOLORINFO : tagCOLORCHANNELINFO {};

class CEmphasisColor : public CPixelPassStage {
public:
    const char* getName() const override { return "EmphasisColor"; }
    int setInfo(CImg& image, void* info) override;

protected:
    int pass(CImg& image) override {
        return runColorChannelPass(image, m_info.ulColor, ChannelPass::Emphasis);
    }

private:
    tagEMPHASISCOLORINFO m_info{};
};

} // namespace Kdi::Rasto
