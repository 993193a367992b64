// The two-by-two colour reduction (600 to 300 dpi, the pipeline's most
// common conversion): each output pixel the floor of the mean of four
// source pixels. A SIMD form and its scalar form give identical bytes.
#pragma once

#include <cstdint>

namespace Kdi::Rasto {

// out: outWidth pixels of 3 samples, from pixels 0 .. 2 * outWidth - 1 of
// the two rows.
void halveColourRows(unsigned char* out, const unsigned char* row0, const unsigned char* row1,
                     int32_t outWidth);

} // namespace Kdi::Rasto
