// Images whose block is not cleared when it is made (it may be a page's
// before, see PixelBlock.h): for a caller that writes every byte before any
// is read. Otherwise as CImg::createImg and CImg::createJpg.
#pragma once

#include "frame/Img.h"
#include "frame/RastoExport.h"

#include <cstdint>

namespace Kdi::Rasto {

RASTO_API bool createImgForOverwrite(CImg& image, const Kdi::tagIMAGEINFO& info);
// Position 0,0 and the smallest sync.
RASTO_API bool createImgForOverwrite(CImg& image, int32_t width, int32_t height, int32_t bps, int32_t spp,
                                     uint32_t order, int32_t xres, int32_t yres);
RASTO_API bool createJpgForOverwrite(CImg& image, int32_t width, int32_t bps, int32_t spp, int32_t xres,
                                     int32_t yres, uint32_t size);

} // namespace Kdi::Rasto
