// The picture file of a file transfer: a version 2 picture, the page copied
// into it band by band, as an off-screen world of limited width would copy
// it (24000 black-and-white, 3000 gray or 1000 colour columns at a time).
// A picture's coordinates end at 32767, so a page keeps at most that many
// rows and columns.
#pragma once

#include "PageBitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxds {

inline constexpr uint32_t kPictMaxRows = 32767;
// The zero header that comes before the picture in a picture file.
inline constexpr size_t kPictFileHeaderSize = 512;

// The band width of the page's pixel type.
uint32_t PictBandColumns(TW_INT16 pixelType);

// Appends the picture of the page to out; false when the page does not fit
// a picture (no rows, or more rows or columns than its coordinates allow) or
// memory is short.
bool AppendPicture(const SPageBitmap& page, std::vector<uint8_t>* out);

} // namespace qxds
