// Colour to gray: replaces a three-sample page by an 8-bit gray page of the
// luminance of each pixel.
#pragma once

#include "filters/PixelPassStage.h"

namespace Kdi::Rasto {

class CColorToGray : public CPixelPassStage {
public:
    const char* getName() const override { return "ColorToGray"; }
    // The record is ignored; the image must be 8-bit three-sample.
    int setInfo(CImg& image, void* info) override;

protected:
    int pass(CImg& image) override { return ColorToGray(image); }

private:
    static int ColorToGray(CImg& image);
};

} // namespace Kdi::Rasto
