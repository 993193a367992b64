// Conversion of an image between pixel order and line order.
#pragma once

#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

inline constexpr uint32_t kPixelOrder = 0;
inline constexpr uint32_t kLineOrder = 1;

// Puts image into order (kPixelOrder or kLineOrder), keeping its pixels.
// kIPNotSupported for JPEG data or samples other than 8 or 16 bits with several
// planes; kIPBadParameter, kIPOutOfMemory otherwise. A failure changes nothing.
int convertPlaneOrder(CImg& image, uint32_t order);

// The same into a new image; image itself is left as it is.
int regroupPlanes(const CImg& image, uint32_t order, CImg& out);

} // namespace Kdi::Rasto
