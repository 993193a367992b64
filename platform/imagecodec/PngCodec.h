// PNG pages through libpng: 1-bit and 8-bit gray, 24-bit colour, with the
// resolution in the pHYs chunk (pixels per metre).
#pragma once

#include "imagecodec/PackedImage.h"

namespace qx::codec {

// The page as a PNG file; a 1-bit page keeps its bits (PNG's 0 is black).
// None when libpng fails or memory is short.
std::optional<Bytes> EncodePng(const PackedView& page);

} // namespace qx::codec
