// Copying runs of pixels between lines of any whole-byte or sub-byte pixel
// size (bits counted most significant first).
#pragma once

#include <cstdint>
#include <cstring>

namespace Kdi::Rasto {

inline void copyPixelRun(unsigned char* dst, int64_t dstX, const unsigned char* src, int64_t srcX,
                         int64_t count, int32_t bitsPerPixel) {
    if (count <= 0) {
        return;
    }
    if (bitsPerPixel % 8 == 0) {
        const int64_t bytes = bitsPerPixel / 8;
        std::memmove(dst + dstX * bytes, src + srcX * bytes, static_cast<std::size_t>(count * bytes));
        return;
    }
    // Sub-byte pixels: bit by bit; these paths serve debugging helpers only.
    const int64_t bits = count * bitsPerPixel;
    const int64_t d0 = dstX * bitsPerPixel;
    const int64_t s0 = srcX * bitsPerPixel;
    auto copyBit = [&](int64_t i) {
        const int64_t s = s0 + i;
        const int64_t d = d0 + i;
        const bool on = (src[s >> 3] >> (7 - (s & 7))) & 1;
        const auto mask = static_cast<unsigned char>(0x80 >> (d & 7));
        dst[d >> 3] = static_cast<unsigned char>(on ? dst[d >> 3] | mask : dst[d >> 3] & ~mask);
    };
    // Overlapping moves within one line must not read bits already written.
    if (dst == src && d0 > s0) {
        for (int64_t i = bits - 1; i >= 0; --i) {
            copyBit(i);
        }
    } else {
        for (int64_t i = 0; i < bits; ++i) {
            copyBit(i);
        }
    }
}

} // namespace Kdi::Rasto
