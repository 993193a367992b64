/*
 * Supplies the AVX2 versions of the lane operations that the shared innerRow template asks for and
 * instantiates it once, so the arithmetic itself lives in the template. Each step takes 32 samples
 * as 16-bit lanes in two registers, and the returned index is where the scalar loop has to go on.
 */
#include "filters/KdiIp/EdgeWindowVector.h"

#include <immintrin.h>

namespace {

struct Avx2Ops {
    using V = __m256i;
    static constexpr int32_t kBytes = 32;
    static V load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(unsigned char* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Unpacking and packing both work per 128-bit half, so the order comes back.
    static V lo(V v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static V hi(V v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    // Saturating to 0..255 does the final clamp: a centre of 200 plus a level of 100 is stored as
    // 255.
    static V packus(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V set1(int16_t x) { return _mm256_set1_epi16(x); }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V mullo(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V slli2(V a) { return _mm256_slli_epi16(a, 2); }
    static V srai15(V a) { return _mm256_srai_epi16(a, 15); }
    static V sra(V a, int n) { return _mm256_sra_epi16(a, _mm_cvtsi32_si128(n)); }
    static V andv(V a, V b) { return _mm256_and_si256(a, b); }
    // Inverts a, not b: innerRow relies on this to use the second step only where the first
    // threshold was not passed.
    static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V orv(V a, V b) { return _mm256_or_si256(a, b); }
    static V cmpgt(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V max(V a, V b) { return _mm256_max_epi16(a, b); }
    static V min(V a, V b) { return _mm256_min_epi16(a, b); }
};

} // namespace

int32_t edgeInnerRowAvx2(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                         const unsigned char* below, int32_t from, int32_t to, int32_t stride,
                         const EdgeSimdSteps& steps) {
    return edge_vector::innerRow<Avx2Ops>(out, above, cur, below, from, to, stride, steps);
}
