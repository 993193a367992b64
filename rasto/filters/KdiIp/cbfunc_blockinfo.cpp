/*
 * Measures 8 by 8 blocks of a gray image and turns the two slices of a request into the limits
 * those measures are compared with. MeasureBlocks and MeasureMidRanges walk a grid whose blocks
 * start kGrid pixels apart, so neighbours overlap, and pick a plain, SSE2 or AVX2 form at run
 * time. The forms return the same numbers, so the pick changes the speed and not the page, and a
 * change to one form has to be made in the others too. Bounds are not tested: the image must hold
 * every block in full.
 */
#include "filters/KdiIp/cbfunc_blockinfo.h"

#include "filters/KdiIp/BinSimd.h"
#include "frame/CpuFeatures.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace BinBlock {

namespace {

// The mapping in 64 bits: slices come from the caller's record and may be far
// outside 0 to 255.
int64_t LinearY(int64_t x, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // Equal x ends would divide by zero, so the first value stands for the whole line.
    if (x0 == x1 || y0 == y1)
        return y0;
    const int64_t dy = y1 - y0;
    const int64_t dx = x1 - x0;
    // These are two divisions that each drop their fraction, not one over x - x0. For x = 2
    // between (1, 1) and (128, 120) the result is 1 - 0 + 1 = 2, where a single division would
    // give 1, so merging them would shift the parameters.
    return y0 - x0 * dy / dx + x * dy / dx;
}

// Parameters are compared as 8 times a block measure; this bound keeps that
// product in range and lies far beyond any measure of an 8 by 8 block.
constexpr int64_t kParamLimit = std::numeric_limits<int32_t>::max() / 8;

// The clamp works both ways, as a mapping carried past its end points can fall far below zero too.
int32_t Param(int64_t v) {
    return static_cast<int32_t>(std::clamp(v, -kParamLimit, kParamLimit));
}

} // namespace

int32_t GetLinearY(int32_t x, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return Param(LinearY(x, x0, y0, x1, y1));
}

Params ParamsFromSlices(int32_t firstSlice, int32_t secondSlice) {
    // Both slices are turned round, so parameters fall as a slice rises. The second slice sets A,
    // B and C, the first one E and F. With both at 128, k and j are 127 and the result is A = 120,
    // B = 55, C = 60, E = 80 and F = 60.
    const int64_t k = 255 - int64_t{secondSlice};
    const int64_t j = 255 - int64_t{firstSlice};
    Params p{};
    // The line bends at 128: up to there A climbs from 1 to 120, and from there to 255 it climbs
    // faster, from 120 to 350.
    if (k > 128) {
        p.A = Param(LinearY(k, 128, 120, 255, 350));
        p.B = Param(LinearY(k, 128, 55, 255, 300));
        p.C = Param(LinearY(k, 128, 60, 255, 300));
    } else {
        p.A = Param(LinearY(k, 1, 1, 128, 120));
        p.B = Param(LinearY(k, 1, 1, 128, 55));
        p.C = Param(LinearY(k, 1, 1, 128, 60));
    }
    // The activity limit is fixed.
    p.D = 100;
    if (j > 128) {
        p.E = Param(LinearY(j, 128, 80, 255, 255));
        p.F = Param(LinearY(j, 128, 60, 255, 255));
    } else {
        p.E = Param(LinearY(j, 1, 1, 128, 80));
        p.F = Param(LinearY(j, 1, 1, 128, 60));
    }
    return p;
}

// Plain form, one pixel at a time. A block that is 0 in its upper half and 255 in its lower half
// has a gradient of 32 * 255 = 8160, an activity of 8 * 255 = 2040 and a mid-range of 127.
Measure IntegralGetBlockInfo(const uint8_t* p, ptrdiff_t stride) {
    int32_t upper = 0, lower = 0, left = 0, right = 0, activity = 0;
    int32_t lo = 255, hi = 0;
    for (int32_t y = 0; y < kBlock; ++y) {
        const uint8_t* row = p + y * stride;
        for (int32_t x = 0; x < kBlock; ++x) {
            const int32_t v = row[x];
            (y < kBlock / 2 ? upper : lower) += v;
            (x < kBlock / 2 ? left : right) += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // Differences stay inside the block: the first column and the first line have no
            // partner, which leaves 56 pairs in each direction.
            if (x > 0)
                activity += std::abs(v - row[x - 1]);
            if (y > 0)
                activity += std::abs(v - row[x - stride]);
        }
    }
    return {std::abs(lower - upper) + std::abs(right - left), activity, (hi + lo) / 2};
}

#if defined(__SSE2__)
namespace {

// Reads exactly eight bytes and clears the upper half, so nothing beyond the block's line is
// touched.
inline __m128i Load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// _mm_sad_epu8 leaves one sum in each 64-bit half; for a block these are small, so the lowest 32
// bits of a half hold all of it.
inline int32_t Low(__m128i v) {
    return _mm_cvtsi128_si32(v);
}
inline int32_t High(__m128i v) {
    return _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
}

// Mid-range of the 16 bytes of hi and lo (the block's maxima and minima).
inline int32_t MidRange(__m128i hi, __m128i lo) {
    // Each step folds the upper half of what is left onto the lower one: 16 bytes, then 8, 4, 2
    // and 1. The bytes above the lowest are leftovers, hence the masks with 0xFF.
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 8));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 8));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 2));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 2));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 1));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 1));
    return ((Low(hi) & 0xFF) + (Low(lo) & 0xFF)) / 2;
}

} // namespace
#endif

Measure GetBlockInfo(const uint8_t* p, ptrdiff_t stride) {
#if defined(__SSE2__)
    // Lines k and k + 4 share a register: the low half is the upper block
    // half, the high half the lower one.
    __m128i rows[4];
    for (int32_t k = 0; k < 4; ++k)
        rows[k] = _mm_unpacklo_epi64(Load8(p + k * stride), Load8(p + (k + 4) * stride));
    const __m128i zero = _mm_setzero_si128();
    // leftMask keeps pixels 0 to 3 of each line and firstSeven pixels 0 to 6. Without the second
    // mask, pixel 7 would be compared with the zero that the shift brings in and be added in full.
    const __m128i leftMask = _mm_set_epi32(0, -1, 0, -1);
    const __m128i firstSeven = _mm_set_epi32(0x00FFFFFF, -1, 0x00FFFFFF, -1);
    __m128i sums = zero, lefts = zero, act = zero;
    __m128i hi = rows[0], lo = rows[0];
    for (int32_t k = 0; k < 4; ++k) {
        const __m128i r = rows[k];
        sums = _mm_add_epi64(sums, _mm_sad_epu8(r, zero));
        lefts = _mm_add_epi64(lefts, _mm_sad_epu8(_mm_and_si128(r, leftMask), zero));
        // Pixel x + 1 under pixel x, the eighth pair left out.
        act = _mm_add_epi64(act, _mm_sad_epu8(_mm_and_si128(r, firstSeven), _mm_srli_epi64(r, 8)));
        // This covers the line pairs from 0 and 1 to 2 and 3 in the low half, and from 4 and 5 to
        // 6 and 7 in the high half.
        if (k > 0)
            act = _mm_add_epi64(act, _mm_sad_epu8(r, rows[k - 1]));
        hi = _mm_max_epu8(hi, r);
        lo = _mm_min_epu8(lo, r);
    }
    // Lines 3 and 4 meet across the two halves.
    act = _mm_add_epi64(act, _mm_sad_epu8(Load8(p + 4 * stride), Load8(p + 3 * stride)));
    const int32_t upper = Low(sums);
    const int32_t lower = High(sums);
    const int32_t left = Low(lefts) + High(lefts);
    // Left and right make up the whole block, so the right sum follows without a mask of its own.
    const int32_t right = upper + lower - left;
    return {std::abs(lower - upper) + std::abs(right - left), Low(act) + High(act), MidRange(hi, lo)};
#else
    return IntegralGetBlockInfo(p, stride);
#endif
}

int32_t IntegralGetBlockMidRange(const uint8_t* p, ptrdiff_t stride) {
    uint8_t lo = 255, hi = 0;
    for (int32_t y = 0; y < kBlock; ++y)
        for (int32_t x = 0; x < kBlock; ++x) {
            lo = std::min(lo, p[y * stride + x]);
            hi = std::max(hi, p[y * stride + x]);
        }
    return (hi + lo) / 2;
}

int32_t GetBlockMidRange(const uint8_t* p, ptrdiff_t stride) {
#if defined(__SSE2__)
    // Extremes do not depend on which lines share a register, so neighbouring lines are paired
    // here instead of lines four apart.
    __m128i hi = _mm_unpacklo_epi64(Load8(p), Load8(p + stride));
    __m128i lo = hi;
    for (int32_t k = 2; k < kBlock; k += 2) {
        const __m128i r = _mm_unpacklo_epi64(Load8(p + k * stride), Load8(p + (k + 1) * stride));
        hi = _mm_max_epu8(hi, r);
        lo = _mm_min_epu8(lo, r);
    }
    return MidRange(hi, lo);
#else
    return IntegralGetBlockMidRange(p, stride);
#endif
}

#if defined(__SSE2__)
namespace {

// The SSE2 form above for two neighbouring blocks at once (p and p + kGrid),
// one in each 128-bit lane.
__attribute__((target("avx2"))) inline __m256i LoadPair(const uint8_t* p, ptrdiff_t stride, int32_t k) {
    // The second block starts kGrid pixels after the first, so the pair reads twelve pixels of
    // each line, four of them twice.
    const __m128i a = _mm_unpacklo_epi64(Load8(p + k * stride), Load8(p + (k + 4) * stride));
    const __m128i b = _mm_unpacklo_epi64(Load8(p + kGrid + k * stride), Load8(p + kGrid + (k + 4) * stride));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

__attribute__((target("avx2"))) inline __m256i LoadPairLine(const uint8_t* p) {
    // The cast leaves the upper lane undefined and the insert fills it. The high half of each lane
    // is zero in both lines compared, so it adds nothing to the sum.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load8(p)), Load8(p + kGrid), 1);
}

// The shifts, sums and differences stay within a 128-bit lane, so the two blocks do not mix. It
// needs a processor with AVX2, which MeasureBlocks asks about before it comes here.
__attribute__((target("avx2"))) void GetBlockInfoPair(const uint8_t* p, ptrdiff_t stride, Measure* out) {
    __m256i rows[4];
    for (int32_t k = 0; k < 4; ++k)
        rows[k] = LoadPair(p, stride, k);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i leftMask = _mm256_set_epi32(0, -1, 0, -1, 0, -1, 0, -1);
    const __m256i firstSeven =
        _mm256_set_epi32(0x00FFFFFF, -1, 0x00FFFFFF, -1, 0x00FFFFFF, -1, 0x00FFFFFF, -1);
    __m256i sums = zero, lefts = zero, act = zero;
    __m256i hi = rows[0], lo = rows[0];
    for (int32_t k = 0; k < 4; ++k) {
        const __m256i r = rows[k];
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(r, zero));
        lefts = _mm256_add_epi64(lefts, _mm256_sad_epu8(_mm256_and_si256(r, leftMask), zero));
        act =
            _mm256_add_epi64(act, _mm256_sad_epu8(_mm256_and_si256(r, firstSeven), _mm256_srli_epi64(r, 8)));
        if (k > 0)
            act = _mm256_add_epi64(act, _mm256_sad_epu8(r, rows[k - 1]));
        hi = _mm256_max_epu8(hi, r);
        lo = _mm256_min_epu8(lo, r);
    }
    // Lines 3 and 4 meet across the two halves (the low quarter of each lane).
    act = _mm256_add_epi64(act, _mm256_sad_epu8(LoadPairLine(p + 4 * stride), LoadPairLine(p + 3 * stride)));
    const int32_t mid[2] = {MidRange(_mm256_castsi256_si128(hi), _mm256_castsi256_si128(lo)),
                            MidRange(_mm256_extracti128_si256(hi, 1), _mm256_extracti128_si256(lo, 1))};
    int32_t sum[8], left[8], activity[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sum), sums);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(left), lefts);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(activity), act);
    for (int i = 0; i < 2; ++i) {
        // The 64-bit sums of a lane: its words 0 and 2.
        const int32_t upper = sum[4 * i], lower = sum[4 * i + 2];
        const int32_t lefthalf = left[4 * i] + left[4 * i + 2];
        const int32_t righthalf = upper + lower - lefthalf;
        out[i] = {std::abs(lower - upper) + std::abs(righthalf - lefthalf),
                  activity[4 * i] + activity[4 * i + 2], mid[i]};
    }
}

void MeasureBlocksAvx2(const uint8_t* img, ptrdiff_t stride, int32_t bw, int32_t bh, Measure* out) {
    for (int32_t by = 0; by < bh; ++by) {
        const uint8_t* row = img + by * kGrid * stride;
        int32_t bx = 0;
        // With bw = 5, blocks 0 to 3 go in two pairs and block 4 goes alone. The output pointer
        // moves on with each step, so the results stay in row order.
        for (; bx + 1 < bw; bx += 2, out += 2)
            GetBlockInfoPair(row + bx * kGrid, stride, out);
        for (; bx < bw; ++bx)
            *out++ = GetBlockInfo(row + bx * kGrid, stride);
    }
}

} // namespace
#endif

namespace {

// out[i] = measure(block i) for every block, row by row.
template <class T, class Measurer>
void EachBlock(const uint8_t* img, ptrdiff_t stride, int32_t bw, int32_t bh, Measurer measure, T* out) {
    // The cast matters for mid-ranges, which become bytes; they lie within 0 to 255 and lose
    // nothing.
    for (int32_t by = 0; by < bh; ++by)
        for (int32_t bx = 0; bx < bw; ++bx)
            *out++ = static_cast<T>(measure(img + by * kGrid * stride + bx * kGrid, stride));
}

} // namespace

// The caller provides room for bw * bh bytes, unlike MeasureBlocks, which sizes its vector itself.
void MeasureMidRanges(const uint8_t* img, ptrdiff_t stride, int32_t bw, int32_t bh, uint8_t* out) {
    EachBlock(img, stride, bw, bh, BinSimd::UseSSE2() ? GetBlockMidRange : IntegralGetBlockMidRange, out);
}

void MeasureBlocks(const uint8_t* img, ptrdiff_t stride, int32_t bw, int32_t bh, std::vector<Measure>& out) {
    out.resize(static_cast<size_t>(bw) * static_cast<size_t>(bh));
#if defined(__SSE2__)
    // The AVX2 walk finishes an odd last block with the SSE2 form, so both features are asked for.
    if (BinSimd::UseSSE2() && Kdi::Rasto::UseCpuFeature(Kdi::Rasto::CpuFeature::Avx2)) {
        MeasureBlocksAvx2(img, stride, bw, bh, out.data());
        return;
    }
#endif
    EachBlock(img, stride, bw, bh, BinSimd::UseSSE2() ? GetBlockInfo : IntegralGetBlockInfo, out.data());
}

} // namespace BinBlock
