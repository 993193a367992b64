// Line operations on 1-bit images (first pixel in the most significant bit)
// shared by the quarter turns of the kernel images and of the pipeline.
#pragma once

#include "frame/KdiImageInfo.h"

#include <cstdint>

namespace kdi_bits {

// Mirrors each of rows lines so that pixel x becomes pixel width - 1 - x, the
// line still starting at bit 0.
void mirrorBitLines(unsigned char* base, int64_t sync, int64_t rows, int64_t width);
// Destination line x holds source column x; dst must have room for the
// source width rounded up to 8 lines.
void transposeBits(const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst);

} // namespace kdi_bits
