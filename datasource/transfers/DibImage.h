// The native transfer's image: a device-independent bitmap in one block, as
// TWAIN applications on Linux take it: the 40-byte information header, a
// palette for 1- and 8-bit pages, and the rows bottom-up, each padded to 4
// bytes.  Every field is little-endian.
#pragma once

#include "PageBitmap.h"

#include <cstddef>
#include <cstdint>

namespace qxds {

inline constexpr size_t kDibHeaderSize = 40;

// Bytes the bitmap of the page takes, header and palette included; 0 when
// the page is too large for one bitmap.
size_t DibSize(const SPageBitmap& page);
// Writes the bitmap into out, which holds DibSize(page) bytes.
void WriteDib(const SPageBitmap& page, uint8_t* out);

} // namespace qxds
