// Choice between the SSE2 and the plain forms of the binarisation kernels,
// and the bit packing both forms share. Either form gives the same bits.
#pragma once

#include <cstdint>

namespace BinSimd {

// True when the SSE2 forms run: the processor has SSE2 and vector code is
// on (frame/CpuFeatures.h).
bool UseSSE2();

// Eight pixels per byte, most significant bit first, set where the pixel is
// below the slice: writes bytes whole bytes from 8 * bytes pixels.
void SliceBytes(uint8_t* dst, const uint8_t* src, int32_t bytes, int32_t slice);
// The same with one slice per pixel.
void SliceBytesRow(uint8_t* dst, const uint8_t* src, const uint8_t* slices, int32_t bytes);

// The top n (0 to 8) bits of one byte for the pixels src[0..n).
inline uint8_t SliceBits(const uint8_t* src, int32_t n, int32_t slice) {
    uint8_t bits = 0;
    for (int32_t i = 0; i < n; ++i)
        if (src[i] < slice)
            bits |= static_cast<uint8_t>(0x80u >> i);
    return bits;
}
// The same with one slice per pixel.
inline uint8_t SliceBitsRow(const uint8_t* src, const uint8_t* slices, int32_t n) {
    uint8_t bits = 0;
    for (int32_t i = 0; i < n; ++i)
        if (src[i] < slices[i])
            bits |= static_cast<uint8_t>(0x80u >> i);
    return bits;
}

// Clears width / 8 bytes and the top width % 8 bits of the next byte of dst
// (its other bits keep their value), then sets the black pixels.
void SliceLine(uint8_t* dst, const uint8_t* src, int32_t width, int32_t slice);

} // namespace BinSimd
