/*
 * Copies one byte of each three-byte pixel into a plane of one byte per pixel. Extract walks the
 * lines common to both images, letting the vector routine take blocks of sixteen pixels where the
 * processor allows it and the plain loop finish from where that stopped.
 */
#include "analysis/KdiIp/ExtractRGBElementFromColor.h"

#include "frame/CpuFeatures.h"

#include <algorithm>
#include <cstdint>
#include <tmmintrin.h>

namespace {

void extractFrom(uint8_t* d, const uint8_t* s, int32_t from, int32_t width) {
    for (int32_t x = from; x < width; ++x)
        d[x] = s[3 * x];
}

// Sixteen pixels a step: each of the three loads gives its share of the
// plane's bytes, the others shuffled out. Steps that would read past the
// line are left to the plain loop.
__attribute__((target("ssse3"))) int32_t extractSsse3(uint8_t* d, const uint8_t* s, int32_t width) {
    // A shuffle index with its top bit set writes 0, so the three partial results can be merged
    // with OR. They supply 6, 5 and 5 bytes, taken from offsets 0, 3, up to 45 of the 48 loaded.
    constexpr int8_t z = -128;
    const __m128i m0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, z, z, z, z, z, z, z, z, z, z);
    const __m128i m1 = _mm_setr_epi8(z, z, z, z, z, z, 2, 5, 8, 11, 14, z, z, z, z, z);
    const __m128i m2 = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 1, 4, 7, 10, 13);
    int32_t x = 0;
    // One pixel is held back because s may start two bytes into the line. At width 16 and plane 2
    // the loads would end two bytes past the pixels; at width 17 they fit.
    for (; x + 16 <= width - 1; x += 16) {
        const uint8_t* p = s + 3 * int64_t(x);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), m0);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), m1);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), m2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(a, _mm_or_si128(b, c)));
    }
    return x;
}

} // namespace

void CExtractRGBElementFromColor::Extract(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int plane) {
    // The vector routine may run only after this check, as its instructions fault on processors
    // without SSSE3.
    const bool ssse3 = Kdi::Rasto::UseCpuFeature(Kdi::Rasto::CpuFeature::Ssse3);
    const int32_t width = std::min(dst->lWidth, src->lWidth);
    const int32_t height = std::min(dst->lHeight, src->lHeight);
    for (int32_t y = 0; y < height; ++y) {
        // Adding the plane here lets both routines read at multiples of 3; the 64-bit product
        // keeps line offsets from overflowing in large images.
        const uint8_t* s = src->pImg + int64_t(y) * src->lSync + plane;
        uint8_t* d = dst->pImg + int64_t(y) * dst->lSync;
        extractFrom(d, s, ssse3 ? extractSsse3(d, s, width) : 0, width);
    }
}

void CExtractRGBElementFromColor::ExtractRed(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) {
    Extract(dst, src, 0);
}

void CExtractRGBElementFromColor::ExtractGreen(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) {
    Extract(dst, src, 1);
}

void CExtractRGBElementFromColor::ExtractBlue(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) {
    Extract(dst, src, 2);
}

void CExtractRGBElementFromColor::Rect(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int plane) {
    // Any other plane number leaves the destination unchanged.
    if (plane >= 0 && plane <= 2)
        Extract(dst, src, plane);
}
