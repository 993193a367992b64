// The native transfer's image: a device-independent bitmap in one block, as
// TWAIN applications on Linux take it (the image codecs' bitmap: header,
// palette for 1- and 8-bit pages, rows bottom-up padded to 4 bytes).
#pragma once

#include "PageBitmap.h"

#include "imagecodec/DibCodec.h"

#include <cstddef>
#include <cstdint>

namespace qxds {

inline constexpr size_t kDibHeaderSize = qx::codec::kDibHeaderSize;

// Bytes the bitmap of the page takes, header and palette included; 0 when
// the page is too large for one bitmap.
size_t DibSize(const SPageBitmap& page);
// Writes the bitmap into out, which holds DibSize(page) bytes; false when
// the page's pixels are short.
bool WriteDib(const SPageBitmap& page, uint8_t* out, size_t outSize);

} // namespace qxds
