#include "filters/ResolutionHalving.h"

#include "frame/CpuFeatures.h"

#include <tmmintrin.h>

namespace Kdi::Rasto {
namespace {

// Source bytes of one output pixel pair (12 bytes from offset 0 of a
// 16-byte load): the first and the second pixel of each source pair,
// widened to 16 bits; lanes 6 and 7 stay 0.
constexpr int8_t kZ = -128;

__attribute__((target("ssse3"))) int32_t halveSsse3(unsigned char* out, const unsigned char* row0,
                                                    const unsigned char* row1, int32_t outWidth) {
    const __m128i firsts = _mm_setr_epi8(0, kZ, 1, kZ, 2, kZ, 6, kZ, 7, kZ, 8, kZ, kZ, kZ, kZ, kZ);
    const __m128i seconds = _mm_setr_epi8(3, kZ, 4, kZ, 5, kZ, 9, kZ, 10, kZ, 11, kZ, kZ, kZ, kZ, kZ);
    int32_t o = 0;
    // Each step reads 16 bytes of each row at 6 * o and writes 8 bytes at
    // 3 * o; the last steps are left to the scalar form so that neither
    // reaches past the rows or the output line.
    for (; 6 * int64_t(o) + 16 <= 6 * int64_t(outWidth) && 3 * int64_t(o) + 8 <= 3 * int64_t(outWidth);
         o += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 6 * o));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 6 * o));
        __m128i sum = _mm_add_epi16(_mm_shuffle_epi8(a, firsts), _mm_shuffle_epi8(a, seconds));
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_shuffle_epi8(b, firsts), _mm_shuffle_epi8(b, seconds)));
        sum = _mm_srli_epi16(sum, 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * o), _mm_packus_epi16(sum, sum));
    }
    return o;
}

void halveFrom(unsigned char* out, const unsigned char* row0, const unsigned char* row1, int32_t from,
               int32_t outWidth) {
    for (int32_t o = from; o < outWidth; ++o)
        for (int c = 0; c < 3; ++c) {
            const int32_t i = 6 * o + c;
            out[3 * o + c] = static_cast<unsigned char>((row0[i] + row0[i + 3] + row1[i] + row1[i + 3]) >> 2);
        }
}

} // namespace

void halveColourRows(unsigned char* out, const unsigned char* row0, const unsigned char* row1,
                     int32_t outWidth) {
    const int32_t done = UseCpuFeature(CpuFeature::Ssse3) ? halveSsse3(out, row0, row1, outWidth) : 0;
    halveFrom(out, row0, row1, done, outWidth);
}

} // namespace Kdi::Rasto
