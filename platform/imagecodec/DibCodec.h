// Device-independent bitmaps as TWAIN's native transfer hands them over
// on Linux: the 40-byte information header, a palette for 1- and 8-bit
// pages, the rows bottom-up, each padded to 4 bytes, every field
// little-endian.  The packed side is 0 black, colour red, green, blue.
#pragma once

#include "imagecodec/PackedImage.h"

namespace qx::codec {

inline constexpr size_t kDibHeaderSize = 40;
inline constexpr size_t kBmpFileHeaderSize = 14;

// Bytes the bitmap of a page of this size and depth takes, header and
// palette included; 0 when it cannot be one bitmap (the header's sizes are
// signed 32-bit).
size_t DibSize(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
// Writes the bitmap into out, which holds DibSize(...) bytes; false when
// the page is invalid or out too small.
bool WriteDib(const PackedView& page, uint8_t* out, size_t outSize);
// The page from a bitmap of 1, 8 (paletted or gray) or 24 bits, top-down
// or bottom-up; none when the bitmap is short or of another kind.  A 1-bit
// bitmap whose entry 0 is white is turned round, so 0 stays black.
std::optional<PackedImage> DecodeDib(const uint8_t* dib, size_t size);
// The 14-byte file header that makes a BMP file of the bitmap; false when
// the bytes are no bitmap of ours.
bool BmpFileHeader(const uint8_t* dib, size_t size, uint8_t header[kBmpFileHeaderSize]);

} // namespace qx::codec
