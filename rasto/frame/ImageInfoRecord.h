// The 52-byte little-endian layout of Kdi::tagIMAGEINFO as it is stored in
// files and blobs: thirteen 32-bit words, the pointer word always 0.
#pragma once

#include "frame/Img.h"

#include <cstddef>
#include <cstdint>

namespace Kdi::Rasto {

inline constexpr std::size_t kImageInfoRecordBytes = 52;

void encodeImageInfo(const Kdi::tagIMAGEINFO& info, uint8_t out[kImageInfoRecordBytes]);
// The pointer word is ignored; pImg comes back null.
Kdi::tagIMAGEINFO decodeImageInfo(const uint8_t in[kImageInfoRecordBytes]);

} // namespace Kdi::Rasto
