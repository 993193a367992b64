// Colour dropout: every pixel takes the value of one channel, so ink of that
// colour vanishes from the gray-looking page.
#pragma once

#include "filters/ColorChannelPass.h"
#include "filters/PixelPassStage.h"

namespace Kdi::Rasto {

struct tagDROPOUTCOLORINFO : tagCOLORCHANNELINFO {};

class CDropOutColor : public CPixelPassStage {
public:
    const char* getName() const override { return "DropOutColor"; }
    int setInfo(CImg& image, void* info) override;

protected:
    int pass(CImg& image) override {
        return runColorChannelPass(image, m_info.ulColor, ChannelPass::DropOut);
    }

private:
    tagDROPOUTCOLORINFO m_info{};
};

} // namespace Kdi::Rasto
