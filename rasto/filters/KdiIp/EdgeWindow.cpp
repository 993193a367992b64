/*
 * Filters one line of samples using the lines above and below it. A window gives a response, the
 * weighted difference between a sample and its surroundings; a level table filled from a threshold
 * rule turns that into a correction, and the sum is clamped to a byte. Where a neighbour is absent
 * its weight is dropped and the centre's is adjusted, so flat areas give response 0 up to the page
 * edge. The 3 by 3 row can run on SSE2 or AVX2 when its rule can be written as shifts.
 */
#include "filters/KdiIp/EdgeWindow.h"

#include "frame/CpuFeatures.h"

#include <algorithm>
#include <cstdlib>

#include "filters/KdiIp/EdgeWindowVector.h"

#include <emmintrin.h>

namespace {

// Largest level-table value; a response never moves a sample further.
constexpr int32_t kLevelLimit = 255;
// Numerators up to this keep lap x n inside 16 bits (1020 x 32 = 32640).
constexpr int32_t kSimdNumeratorLimit = 32;
// 1 << 14 = 16384 is the largest power of two that a signed 16-bit lane can hold.
constexpr int32_t kSimdShiftLimit = 14;

inline unsigned char clampByte(int32_t v) {
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

int32_t shiftOf(int32_t denominator) {
    // Zero has to be refused before the bit count, whose result for 0 is undefined. 16 gives 4, 1
    // gives 0, and 12 gives -1.
    if (denominator <= 0 || (denominator & (denominator - 1)) != 0)
        return -1;
    return __builtin_ctz(static_cast<unsigned>(denominator));
}

// Weights of the 5 by 3 window, centre in the middle.
constexpr int32_t kWeights5x3[3][5] = {
    {-2, -1, -1, -1, -2},
    {-1, 2, 12, 2, -1},
    {-2, -1, -1, -1, -2},
};

// The rows add up to -7, 14 and -7. Evaluated at compile time for the check in edgeRow5x3.
constexpr int32_t weightSum5x3() {
    int32_t sum = 0;
    for (const auto& row : kWeights5x3)
        for (int32_t w : row)
            sum += w;
    return sum;
}

// The operations that the inner-row template calls, on 16-byte vectors. Bytes are widened to
// 16-bit lanes because responses are signed and exceed a byte; packus narrows them again with
// saturation to 0..255, which matches clampByte.
struct Sse2Ops {
    using V = __m128i;
    static constexpr int32_t kBytes = 16;
    // Unaligned access, because the inner row starts at sample index stride.
    static V load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(unsigned char* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V lo(V v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static V hi(V v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static V packus(V a, V b) { return _mm_packus_epi16(a, b); }
    static V set1(int16_t x) { return _mm_set1_epi16(x); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V mullo(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V slli2(V a) { return _mm_slli_epi16(a, 2); }
    static V srai15(V a) { return _mm_srai_epi16(a, 15); }
    static V sra(V a, int n) { return _mm_sra_epi16(a, _mm_cvtsi32_si128(n)); }
    static V andv(V a, V b) { return _mm_and_si128(a, b); }
    // The first operand is the inverted one: (not a) and b.
    static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V orv(V a, V b) { return _mm_or_si128(a, b); }
    static V cmpgt(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V max(V a, V b) { return _mm_max_epi16(a, b); }
    static V min(V a, V b) { return _mm_min_epi16(a, b); }
};

} // namespace

EdgeVectorForm bestEdgeVectorForm() {
    using Kdi::Rasto::CpuFeature;
    using Kdi::Rasto::UseCpuFeature;
    return UseCpuFeature(CpuFeature::Avx2)   ? EdgeVectorForm::Avx2
           : UseCpuFeature(CpuFeature::Sse2) ? EdgeVectorForm::Sse2
                                             : EdgeVectorForm::None;
}

// The first step wins when both would apply. With steps 255, 1/8 and 192, 1/16, a response of 256
// gives 32, 200 gives 12 and -200 gives -12, since division rounds towards zero. A zero
// denominator gives 0, and 64-bit arithmetic keeps the products from overflowing.
int32_t edgeLevelValue(const EdgeLevelRule& rule, int32_t i) {
    const int64_t x = rule.clampFirst ? std::clamp(i, -kLevelLimit, kLevelLimit) : i;
    const int64_t scaled = int64_t(rule.conditionScale) * std::llabs(x);
    int64_t v = 0;
    if (rule.threshold1 != kEdgeNoStep && scaled > rule.threshold1)
        v = rule.denominator1 == 0 ? 0 : x * rule.numerator1 / rule.denominator1;
    else if (rule.threshold2 != kEdgeNoStep && scaled > rule.threshold2)
        v = rule.denominator2 == 0 ? 0 : x * rule.numerator2 / rule.denominator2;
    if (rule.finalClamp)
        v = std::clamp<int64_t>(v, -kLevelLimit, kLevelLimit);
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The range is half open, -range to range - 1, so centre must point range entries into an array of
// at least 2 x range.
void fillEdgeLevelTable(const EdgeLevelRule& rule, int32_t* centre, int32_t range) {
    for (int32_t i = -range; i < range; ++i)
        centre[i] = edgeLevelValue(rule, i);
}

// Rules with a condition scale, a first clamp or no final clamp have no shift form. On false,
// steps may be half filled and must not be used.
bool edgeSimdSteps(const EdgeLevelRule& rule, EdgeSimdSteps& steps) {
    if (rule.conditionScale != 1 || rule.clampFirst || !rule.finalClamp)
        return false;
    const auto step = [](int32_t threshold, int32_t numerator, int32_t denominator, int16_t& t, int16_t& n,
                         int16_t& s) {
        // A step that never applies: any valid numbers, a threshold above every response.
        if (threshold == kEdgeNoStep || threshold >= INT16_MAX) {
            t = INT16_MAX;
            n = 0;
            s = 0;
            return true;
        }
        const int32_t shift = shiftOf(denominator);
        // Denominator 8 becomes shift 3, while 12 is refused. A numerator of 33 is refused too, as
        // 1020 x 33 = 33660 no longer fits 16 bits.
        if (shift < 0 || shift > kSimdShiftLimit || std::abs(numerator) > kSimdNumeratorLimit)
            return false;
        // Magnitudes are 0 or more, so any negative threshold acts like -1, which fits the 16-bit
        // field.
        t = static_cast<int16_t>(std::max(threshold, -1));
        n = static_cast<int16_t>(numerator);
        s = static_cast<int16_t>(shift);
        return true;
    };
    return step(rule.threshold1, rule.numerator1, rule.denominator1, steps.threshold1, steps.numerator1,
                steps.shift1) &&
           step(rule.threshold2, rule.numerator2, rule.denominator2, steps.threshold2, steps.numerator2,
                steps.shift2);
}

void edgeRow3x3(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                const unsigned char* below, int32_t samples, int32_t stride, bool negate,
                const int32_t* centre, const EdgeSimdSteps* simd) {
    edgeRow3x3Form(out, above, cur, below, samples, stride, negate, centre, simd, bestEdgeVectorForm());
}

// stride is the distance between samples of the same colour, and samples counts the entries of the
// whole line. centre must be readable from -1020 to 1020. out must not be cur, because cur[j -
// stride] is read after out[j - stride] is written.
void edgeRow3x3Form(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                    const unsigned char* below, int32_t samples, int32_t stride, bool negate,
                    const int32_t* centre, const EdgeSimdSteps* simd, EdgeVectorForm form) {
    const auto border = [&](int32_t j) {
        int32_t count = 0;
        int32_t sum = 0;
        if (j >= stride) {
            sum += cur[j - stride];
            ++count;
        }
        if (j + stride < samples) {
            sum += cur[j + stride];
            ++count;
        }
        if (above != nullptr) {
            sum += above[j];
            ++count;
        }
        if (below != nullptr) {
            sum += below[j];
            ++count;
        }
        // The centre is weighted by the number of neighbours found. In a corner with centre 100
        // and neighbours 90 and 80 the response is 2 x 100 - 170 = 30.
        const int32_t response = count * cur[j] - sum;
        out[j] = clampByte(cur[j] + centre[negate ? -response : response]);
    };

    // Without both neighbour lines, or with no inner samples, each sample takes the path that
    // checks its neighbours.
    if (above == nullptr || below == nullptr || samples <= 2 * stride) {
        for (int32_t j = 0; j < samples; ++j)
            border(j);
        return;
    }
    for (int32_t j = 0; j < stride; ++j)
        border(j);
    int32_t j = stride;
    const int32_t innerEnd = samples - stride;
    // The vector forms take no sign, so a negated response stays with the table loop. They return
    // the index where they stopped, and that loop finishes the line from there.
    if (simd != nullptr && !negate) {
        if (form == EdgeVectorForm::Avx2)
            j = edgeInnerRowAvx2(out, above, cur, below, j, innerEnd, stride, *simd);
        else if (form == EdgeVectorForm::Sse2)
            j = edge_vector::innerRow<Sse2Ops>(out, above, cur, below, j, innerEnd, stride, *simd);
    }
    const int32_t sign = negate ? -1 : 1;
    for (; j < innerEnd; ++j) {
        const int32_t c = cur[j];
        // Centre 120 among neighbours of 100 gives 480 - 400 = 80; a table holding half the
        // response then makes it 160.
        const int32_t response = 4 * c - cur[j - stride] - cur[j + stride] - above[j] - below[j];
        out[j] = clampByte(c + centre[sign * response]);
    }
    for (j = innerEnd; j < samples; ++j)
        border(j);
}

// Responses reach 16 x 255 = 4080 either way, so centre needs a wider table than the 3 by 3 row.
// Neighbours are one sample apart, which suits a single plane.
void edgeRow5x3(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                const unsigned char* below, int32_t samples, const int32_t* centre) {
    const unsigned char* rows[3] = {above, cur, below};
    const auto border = [&](int32_t j) {
        int32_t response = 0;
        int32_t others = 0;
        for (int r = 0; r < 3; ++r) {
            if (rows[r] == nullptr)
                continue;
            for (int c = 0; c < 5; ++c) {
                const int32_t x = j + c - 2;
                if ((r == 1 && c == 2) || x < 0 || x >= samples)
                    continue;
                response += kWeights5x3[r][c] * rows[r][x];
                others += kWeights5x3[r][c];
            }
        }
        // The centre takes the weight that brings the sum to 0. At the first sample of a page's
        // first line the remaining weights are 2, -1, -1, -1 and -2, together -3, so the centre
        // counts 3 instead of 12.
        response -= others * cur[j];
        out[j] = clampByte(cur[j] + centre[response]);
    };

    // Fewer than five samples leave no place for a whole window.
    if (above == nullptr || below == nullptr || samples <= 4) {
        for (int32_t j = 0; j < samples; ++j)
            border(j);
        return;
    }
    // The window reaches two samples to each side, so the first two and last two samples go
    // through the checked path.
    border(0);
    border(1);
    // A whole window: the weights sum to 0, so the centre weight 12 balances the rest.
    static_assert(weightSum5x3() == 0);
    for (int32_t j = 2; j < samples - 2; ++j) {
        int32_t response = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c)
                response += kWeights5x3[r][c] * rows[r][j + c - 2];
        out[j] = clampByte(cur[j] + centre[response]);
    }
    border(samples - 2);
    border(samples - 1);
}
