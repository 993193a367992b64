// The page of a file transfer as TIFF or JPEG file data.
#pragma once

#include "PageBitmap.h"

#include <cstdint>
#include <vector>

namespace qxds {

// The quality of the file transfer's JPEG files: libjpeg's own default,
// which keeps text sharp at a fraction of the raw size.
inline constexpr int kFileXferJpegQuality = 75;

// TIFF through libtiff: black-and-white pages in CCITT group 4 (1 black, as
// fax readers expect), gray and colour pages uncompressed; resolution in
// dots per inch.  False when memory is short or libtiff fails.
bool EncodeTiff(const SPageBitmap& page, std::vector<uint8_t>* out);

// JPEG file interchange data through the image library's coder; a
// black-and-white page is coded as 8-bit gray.  False when memory is short
// or the coder fails.
bool EncodeJpeg(const SPageBitmap& page, std::vector<uint8_t>* out);

} // namespace qxds
