#include "geometry/KdiIp/RotateImage.h"
#include "frame/AnswerCode.h"

#include "frame/CpuFeatures.h"
#include "geometry/HandleTable.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int32_t kOne = 4096; // positions and directions carry 12 fraction bits
constexpr int kShift = 12;

// Longest source row the rotator takes: rows are addressed by 32-bit byte counts.
constexpr int64_t kMaxRowBytes = INT32_MAX;

int32_t ceilDiv(int64_t a, int64_t b) {
    // b > 0
    return int32_t(a >= 0 ? (a + b - 1) / b : -((-a) / b));
}

} // namespace

int64_t get_vector_length(int64_t x, int64_t y) {
    uint64_t s = uint64_t(x * x) + uint64_t(y * y);
    int k = 0;
    while (s > uint64_t(INT32_MAX)) {
        s >>= 2;
        ++k;
    }
    return int64_t(std::sqrt(double(s))) << k;
}

namespace {

int32_t pointDistance(const Kdi::tagPOINT& a, const Kdi::tagPOINT& b) {
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    if (dx == 0 || dy == 0)
        return int32_t(std::llabs(dx + dy));
    return int32_t(std::sqrt(double(dx * dx + dy * dy)));
}

} // namespace

// --- samplers ----------------------------------------------------------------

namespace rotate_sampling {
namespace {

// Bilinear value of the samples of one pixel. Column i + 1 is always inside
// the row (the margins keep positions left of the last column); row r1 is
// given as r0 when its weight fy is 0, so a position on the last held row
// reads nothing beyond it.
template <int spp>
inline void bilinear(unsigned char* out, const unsigned char* r0, const unsigned char* r1, int64_t i,
                     uint32_t fx, uint32_t fy) {
    const uint32_t wx0 = kOne - fx, wy0 = kOne - fy;
    const unsigned char* p0 = r0 + i * spp;
    const unsigned char* p1 = r1 + i * spp;
    for (int c = 0; c < spp; ++c) {
        const uint32_t top = p0[c] * wx0 + p0[spp + c] * fx;
        const uint32_t bottom = p1[c] * wx0 + p1[spp + c] * fx;
        // The weights sum to 2^24; the sum stays within 32 bits.
        out[c] = static_cast<unsigned char>((top * wy0 + bottom * fy) >> 24);
    }
}

template <int spp>
void drawPixelwise(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                   const unsigned char* const* rows) {
    for (int32_t k = 0; k < n; ++k, x += dx, y += dy, dst += spp) {
        const int64_t j = y >> kShift;
        const uint32_t fy = uint32_t(y & (kOne - 1));
        bilinear<spp>(dst, rows[j], rows[fy ? j + 1 : j], x >> kShift, uint32_t(x & (kOne - 1)), fy);
    }
}

bool useAvx2() {
    return Kdi::Rasto::UseCpuFeature(Kdi::Rasto::CpuFeature::Avx2);
}

// start, start + step, ..., start + 7 * step in the eight lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i steps8(int32_t start, int32_t step) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(start), _mm256_mullo_epi32(lane, _mm256_set1_epi32(step)));
}

// The bilinear values of eight pixels from their neighbours' samples as the
// gathers left them in 32-bit lanes (a: the pixel, b: its right neighbour;
// 0: its row, 1: the row below), as 4 * spp bytes at dst. Same integer
// arithmetic as bilinear().
template <int spp>
__attribute__((target("avx2"), always_inline)) inline void
storeBilinear8(unsigned char* dst, __m256i a0, __m256i b0, __m256i a1, __m256i b1, __m256i fx, __m256i fy) {
    const __m256i one = _mm256_set1_epi32(kOne), bytes = _mm256_set1_epi32(0xFF);
    const __m256i wx0 = _mm256_sub_epi32(one, fx), wy0 = _mm256_sub_epi32(one, fy);
    __m256i pixels = _mm256_setzero_si256();
    for (int c = 0; c < spp; ++c) {
        const int shiftA = 8 * c, shiftB = spp == 3 ? 8 * c : 8;
        const __m256i q00 = _mm256_and_si256(_mm256_srli_epi32(a0, shiftA), bytes);
        const __m256i q10 = _mm256_and_si256(_mm256_srli_epi32(b0, shiftB), bytes);
        const __m256i q01 = _mm256_and_si256(_mm256_srli_epi32(a1, shiftA), bytes);
        const __m256i q11 = _mm256_and_si256(_mm256_srli_epi32(b1, shiftB), bytes);
        const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(q00, wx0), _mm256_mullo_epi32(q10, fx));
        const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(q01, wx0), _mm256_mullo_epi32(q11, fx));
        const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(top, wy0), _mm256_mullo_epi32(bottom, fy));
        pixels = _mm256_or_si256(pixels, _mm256_slli_epi32(_mm256_srli_epi32(v, 24), 8 * c));
    }
    // Each 128-bit half packs its four pixels to the front: 3 or 1 bytes each.
    const __m256i pack = spp == 3
                             ? _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1,
                                                2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)
                             : _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(pixels, pack);
    alignas(32) unsigned char out[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), packed);
    std::memcpy(dst, out, 4 * spp);
    std::memcpy(dst + 4 * spp, out + 16, 4 * spp);
}

// Eight pixels of one row pair at a time: the four neighbours come by 32-bit
// gathers, so a lane reads up to 2 (gray) or 3 (colour) pixels past its
// column; the caller keeps the block where that stays inside the row. Same
// integer arithmetic as bilinear().
template <int spp>
__attribute__((target("avx2"))) void bilinearBlock8(unsigned char* dst, const unsigned char* r0,
                                                    const unsigned char* r1, int32_t x, int32_t fy0,
                                                    int32_t dx, int32_t dy) {
    const __m256i xs = steps8(x, dx), fy = steps8(fy0, dy);
    const __m256i fx = _mm256_and_si256(xs, _mm256_set1_epi32(kOne - 1));
    __m256i at = _mm256_srli_epi32(xs, kShift);
    if (spp == 3)
        at = _mm256_add_epi32(at, _mm256_add_epi32(at, at));
    const int* p0 = reinterpret_cast<const int*>(r0);
    const int* p1 = reinterpret_cast<const int*>(r1);
    const __m256i a0 = _mm256_i32gather_epi32(p0, at, 1), a1 = _mm256_i32gather_epi32(p1, at, 1);
    __m256i b0 = a0, b1 = a1;
    if (spp == 3) {
        const __m256i next = _mm256_add_epi32(at, _mm256_set1_epi32(3));
        b0 = _mm256_i32gather_epi32(p0, next, 1);
        b1 = _mm256_i32gather_epi32(p1, next, 1);
    }
    storeBilinear8<spp>(dst, a0, b0, a1, b1, fx, fy);
}

// Eight pixels whose rows may differ from lane to lane, on rows that lie
// stride bytes apart from r0 on (the row of the first lane): each lane's row
// offset joins its column in the gather. yFraction is the first lane's
// position within r0's row, lanes step by dy. Same integer arithmetic as
// bilinear(); the caller keeps the block where the gathers stay inside rows.
template <int spp>
__attribute__((target("avx2"))) void bilinearBlock8AcrossRows(unsigned char* dst, const unsigned char* r0,
                                                              int32_t stride, int32_t x, int32_t yFraction,
                                                              int32_t dx, int32_t dy) {
    const __m256i xs = steps8(x, dx), ys = steps8(yFraction, dy);
    const __m256i fraction = _mm256_set1_epi32(kOne - 1);
    const __m256i fy = _mm256_and_si256(ys, fraction);
    const __m256i rowOffset = _mm256_mullo_epi32(_mm256_srai_epi32(ys, kShift), _mm256_set1_epi32(stride));
    const __m256i fx = _mm256_and_si256(xs, fraction);
    __m256i at = _mm256_srli_epi32(xs, kShift);
    if (spp == 3)
        at = _mm256_add_epi32(at, _mm256_add_epi32(at, at));
    at = _mm256_add_epi32(at, rowOffset);
    const __m256i below = _mm256_add_epi32(at, _mm256_set1_epi32(stride));
    const int* p = reinterpret_cast<const int*>(r0);
    const __m256i a0 = _mm256_i32gather_epi32(p, at, 1), a1 = _mm256_i32gather_epi32(p, below, 1);
    __m256i b0 = a0, b1 = a1;
    if (spp == 3) {
        const __m256i next = _mm256_set1_epi32(3);
        b0 = _mm256_i32gather_epi32(p, _mm256_add_epi32(at, next), 1);
        b1 = _mm256_i32gather_epi32(p, _mm256_add_epi32(below, next), 1);
    }
    storeBilinear8<spp>(dst, a0, b0, a1, b1, fx, fy);
}

// Eight gray pixels of a shallow run without gathers: the run moves at most
// one column a step, so the eight lanes and their right neighbours lie within
// 16 bytes of the first lane's column, loaded once from each of the rows the
// lanes touch (above: the first lane's row and the next, since the lanes
// cover at most two rows; below: the row after each). The caller keeps those
// 16 bytes inside the rows. A row not held (null) is taken as the row above
// it, as bilinear() gets it, where the weight below is 0. Same integer
// arithmetic as bilinear().
__attribute__((target("avx2"), always_inline)) inline void
bilinearGray8(unsigned char* dst, const unsigned char* upper, const unsigned char* middle,
              const unsigned char* lower, int32_t x, int32_t yFraction, int32_t dx, int32_t dy) {
    const __m256i xs = steps8(x, dx), ys = steps8(yFraction, dy);
    const __m256i fraction = _mm256_set1_epi32(kOne - 1);
    const __m256i fx = _mm256_and_si256(xs, fraction), fy = _mm256_and_si256(ys, fraction);
    const __m256i one = _mm256_set1_epi32(kOne);
    const __m256i wx0 = _mm256_sub_epi32(one, fx), wy0 = _mm256_sub_epi32(one, fy);
    // Columns from the first lane's, and whether a lane lies one row further on.
    const int32_t first = x >> kShift;
    const __m256i column = _mm256_sub_epi32(_mm256_srli_epi32(xs, kShift), _mm256_set1_epi32(first));
    // All ones for a lane on the second row.
    const __m256i later = _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_srai_epi32(ys, kShift));
    // Lane columns as bytes 0..7, their neighbours as bytes 8..15.
    const __m256i pickLow = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,
                                             4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i c8 = _mm256_shuffle_epi8(column, pickLow);
    const __m128i cols = _mm_unpacklo_epi32(_mm256_castsi256_si128(c8), _mm256_extracti128_si256(c8, 1));
    const __m128i index = _mm_unpacklo_epi64(cols, _mm_add_epi8(cols, _mm_set1_epi8(1)));
    const __m256i l8 = _mm256_shuffle_epi8(later, pickLow);
    const __m128i lat = _mm_unpacklo_epi32(_mm256_castsi256_si128(l8), _mm256_extracti128_si256(l8, 1));
    const __m128i onNext = _mm_unpacklo_epi64(lat, lat); // for the lanes and their neighbours

    const __m128i a =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + first)), index);
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(middle + first)), index);
    const __m128i c =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + first)), index);
    const __m128i top = _mm_blendv_epi8(a, b, onNext), bottom = _mm_blendv_epi8(b, c, onNext);
    const __m256i q00 = _mm256_cvtepu8_epi32(top), q10 = _mm256_cvtepu8_epi32(_mm_srli_si128(top, 8));
    const __m256i q01 = _mm256_cvtepu8_epi32(bottom), q11 = _mm256_cvtepu8_epi32(_mm_srli_si128(bottom, 8));
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(q00, wx0), _mm256_mullo_epi32(q10, fx));
    const __m256i u = _mm256_add_epi32(_mm256_mullo_epi32(q01, wx0), _mm256_mullo_epi32(q11, fx));
    const __m256i v =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(t, wy0), _mm256_mullo_epi32(u, fy)), 24);
    const __m256i packed = _mm256_shuffle_epi8(v, pickLow);
    const uint32_t low = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(packed)));
    const uint32_t high = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1)));
    std::memcpy(dst, &low, 4);
    std::memcpy(dst + 4, &high, 4);
}

// Rows ahead of a block's whose bytes it asks the memory for.
constexpr uintptr_t kPrefetchRows = 8;

// The rows a block of eight lanes reads when its lanes lie on at most two
// rows: a, the upper one, b the next and c the one after (a row not held is
// taken as the row above it, where the weight below is 0); false when the
// lanes span more. The rows below the block, which the lines further down
// the page read at about the same byte offset, are asked for early, so that
// the first reading of the page's bytes does not wait on memory (where the
// rows do not lie evenly apart the guess is wrong, which costs only the
// fetch).
struct BlockRows {
    const unsigned char *a, *b, *c;
    int64_t upper;
};

inline bool blockRows(const unsigned char* const* rows, int64_t y, int32_t dy, int64_t offset,
                      BlockRows& out) {
    const int64_t j = y >> kShift;
    const int64_t lastRow = (y + 7 * int64_t(dy)) >> kShift;
    if (std::abs(lastRow - j) > 1)
        return false;
    out.upper = std::min(j, lastRow);
    out.a = rows[out.upper];
    out.b = rows[out.upper + 1] ? rows[out.upper + 1] : out.a;
    out.c = lastRow != j && rows[out.upper + 2] ? rows[out.upper + 2] : out.b;
    if (out.b != out.a)
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(out.a) +
                                                   kPrefetchRows * (reinterpret_cast<uintptr_t>(out.b) -
                                                                    reinterpret_cast<uintptr_t>(out.a)) +
                                                   uintptr_t(offset)),
                     _MM_HINT_T0);
    return true;
}

// 16 bytes of row from pixel c0 in the lower half, from pixel c1 in the upper.
__attribute__((target("avx2"), always_inline)) inline __m256i halves(const unsigned char* row, int64_t c0,
                                                                     int64_t c1) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c0 * 3));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c1 * 3));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Colour blocks of eight pixels of a shallow run without gathers, as many as
// the run allows from its start; returns the pixels drawn (a multiple of 8).
// As in bilinearGray8 the lanes lie on at most two rows and step at most one
// column, so each half of four pixels finds itself and its right neighbours
// in 15 bytes from its first pixel, loaded once from each of the three rows.
// The samples are worked on in the order they are stored (pixel by pixel,
// three a pixel), so that nothing is rearranged after the arithmetic. Same
// integer arithmetic as bilinear(): the horizontal step takes each sample
// beside its neighbour's with one multiply-add of 16-bit pairs; the vertical
// one is t * 4096 + (u - t) * fy, exact modulo 2^32 and so exact, since the
// value is below 2^32.
__attribute__((target("avx2"))) int32_t bilinearColourBlocks(unsigned char* dst, int32_t n, int64_t x,
                                                             int64_t y, int32_t dx, int32_t dy,
                                                             const unsigned char* const* rows,
                                                             int32_t width) {
    if (dx <= 0 || dx > kOne)
        return 0;
    // The pixel of each sample of a half (0..3) and the sample's place in its pixel.
    const __m256i pixelOf[3] = {_mm256_setr_epi32(0, 0, 0, 1, 4, 4, 4, 5),
                                _mm256_setr_epi32(1, 1, 2, 2, 5, 5, 6, 6),
                                _mm256_setr_epi32(2, 3, 3, 3, 6, 7, 7, 7)};
    const __m256i sampleOf[3] = {_mm256_setr_epi32(0, 1, 2, 0, 0, 1, 2, 0),
                                 _mm256_setr_epi32(1, 2, 0, 1, 1, 2, 0, 1),
                                 _mm256_setr_epi32(2, 0, 1, 2, 2, 0, 1, 2)};
    const __m256i fraction = _mm256_set1_epi32(kOne - 1), one = _mm256_set1_epi32(kOne);
    // Each sample's shuffle picks its byte and its neighbour's 3 bytes on, as
    // 16-bit words: bytes (p, zero, p + 3, zero).
    const __m256i pairs = _mm256_set1_epi32(int32_t(0x80038000u));
    const __m256i halfStart =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), _mm256_set1_epi32(dx));
    __m256i offX[3], offY[3], sampleBytes[3];
    for (int g = 0; g < 3; ++g) {
        offX[g] = _mm256_mullo_epi32(pixelOf[g], _mm256_set1_epi32(dx));
        offY[g] = _mm256_mullo_epi32(pixelOf[g], _mm256_set1_epi32(dy));
        sampleBytes[g] = _mm256_add_epi32(_mm256_mullo_epi32(sampleOf[g], _mm256_set1_epi32(0x10001)), pairs);
    }
    const __m256i thrice = _mm256_set1_epi32(0x30003);
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const int64_t lastByte = int64_t(width) * 3;
    int32_t done = 0;
    for (; n - done >= 8; done += 8, x += 8 * int64_t(dx), y += 8 * int64_t(dy), dst += 24) {
        if (x < 0 || x + 8 * int64_t(dx) >= INT32_MAX)
            break;
        const int64_t c0 = x >> kShift, c1 = (x + 4 * int64_t(dx)) >> kShift;
        if (c1 * 3 + 16 > lastByte)
            break;
        BlockRows r;
        if (!blockRows(rows, y, dy, c0 * 3, r))
            break;
        const __m256i ra = halves(r.a, c0, c1), rb = halves(r.b, c0, c1), rc = halves(r.c, c0, c1);
        const __m256i xs0 = _mm256_set1_epi32(int32_t(x));
        const __m256i ys0 = _mm256_set1_epi32(int32_t(y - r.upper * kOne));
        // Byte offset of each half's first pixel, as the shuffles count from it.
        const __m256i base =
            _mm256_mullo_epi32(_mm256_srli_epi32(_mm256_add_epi32(xs0, halfStart), kShift), thrice);
        __m256i v[3];
        for (int g = 0; g < 3; ++g) {
            const __m256i xs = _mm256_add_epi32(xs0, offX[g]), ys = _mm256_add_epi32(ys0, offY[g]);
            const __m256i fx = _mm256_and_si256(xs, fraction), fy = _mm256_and_si256(ys, fraction);
            // 16-bit weights: 4096 - fx for the sample, fx for its neighbour.
            const __m256i wx = _mm256_add_epi32(_mm256_sub_epi32(one, fx), _mm256_slli_epi32(fx, 16));
            const __m256i index = _mm256_add_epi32(
                _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(xs, kShift), thrice), base),
                sampleBytes[g]);
            const __m256i later = _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_srli_epi32(ys, kShift));
            const __m256i sa = _mm256_shuffle_epi8(ra, index), sb = _mm256_shuffle_epi8(rb, index);
            const __m256i sc = _mm256_shuffle_epi8(rc, index);
            const __m256i t = _mm256_madd_epi16(_mm256_blendv_epi8(sa, sb, later), wx);
            const __m256i u = _mm256_madd_epi16(_mm256_blendv_epi8(sb, sc, later), wx);
            v[g] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(t, kShift),
                                                      _mm256_mullo_epi32(_mm256_sub_epi32(u, t), fy)),
                                     24);
        }
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(v[0], v[1]), _mm256_packus_epi32(v[2], v[2]));
        const __m256i packed = _mm256_permutevar8x32_epi32(bytes, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(packed, 1));
    }
    return done;
}

// Gray blocks of eight pixels by bilinearGray8, as many as the run allows
// from its start (the same tests as the caller's, block by block); returns
// the pixels drawn. The rows below are asked for ahead as for colour.
__attribute__((target("avx2"))) int32_t bilinearGrayBlocks(unsigned char* dst, int32_t n, int64_t x,
                                                           int64_t y, int32_t dx, int32_t dy,
                                                           const unsigned char* const* rows, int32_t width) {
    const int64_t lastSafe = int64_t(width) - 4;
    int32_t done = 0;
    for (; n - done >= 8; done += 8, x += 8 * int64_t(dx), y += 8 * int64_t(dy), dst += 8) {
        if (((x + 7 * int64_t(dx)) >> kShift) > lastSafe || x + 8 * int64_t(dx) >= INT32_MAX ||
            (x >> kShift) + 16 > width)
            break;
        BlockRows r;
        if (!blockRows(rows, y, dy, x >> kShift, r))
            break;
        bilinearGray8(dst, r.a, r.b, r.c, int32_t(x), int32_t(y - r.upper * kOne), dx, dy);
    }
    return done;
}

// Rows this far apart in memory at most are gathered across: the lanes' byte
// offsets from the first row stay well inside 32 bits.
constexpr int64_t kMaxGatherStride = int64_t(1) << 26;

// The byte distance of rows first..last + 1 from one to the next when they
// all are held and lie evenly apart, else 0.
int64_t evenStride(const unsigned char* const* rows, int64_t first, int64_t last) {
    const unsigned char* base = rows[first];
    if (base == nullptr || rows[first + 1] == nullptr)
        return 0;
    const int64_t stride = rows[first + 1] - base;
    if (stride <= 0 || stride > kMaxGatherStride)
        return 0;
    for (int64_t j = first + 2; j <= last + 1; ++j)
        if (rows[j] != base + (j - first) * stride)
            return 0;
    return stride;
}

// Pieces of constant row: the two row pointers are fetched once per piece.
// Where the rows lie evenly apart in memory (a whole page), blocks of eight
// pixels go on across the row changes instead, so that short pieces of a
// shallow turn need not fall back to one pixel at a time at every change.
template <int spp>
void drawRunwise(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                 const unsigned char* const* rows, int32_t width) {
    const bool simd = useAvx2() && dx > 0;
    // A gather lane reads the 4 bytes from its pixel: whole inside the row
    // while the column stays below this.
    const int64_t lastSafe = int64_t(width) - (spp == 3 ? 3 : 4);
    while (n > 0) {
        // Shallow runs on at most two rows a block: rows loaded whole.
        if (simd && n >= 8) {
            if (const int32_t drawn = spp == 3 ? bilinearColourBlocks(dst, n, x, y, dx, dy, rows, width)
                                               : bilinearGrayBlocks(dst, n, x, y, dx, dy, rows, width)) {
                n -= drawn;
                x += drawn * int64_t(dx);
                y += drawn * int64_t(dy);
                dst += drawn * spp;
                continue;
            }
        }
        if (simd && n >= 8 && ((x + 7 * int64_t(dx)) >> kShift) <= lastSafe &&
            x + 8 * int64_t(dx) < INT32_MAX) {
            const int64_t j = y >> kShift;
            const int32_t fraction = int32_t(y & (kOne - 1));
            const int64_t lastRow = j + ((fraction + 7 * int64_t(dy)) >> kShift);
            if (const int64_t stride = evenStride(rows, std::min(j, lastRow), std::max(j, lastRow))) {
                bilinearBlock8AcrossRows<spp>(dst, rows[j], int32_t(stride), int32_t(x), fraction, dx, dy);
                n -= 8;
                x += 8 * int64_t(dx);
                y += 8 * int64_t(dy);
                dst += 8 * spp;
                continue;
            }
        }
        const int64_t j = y >> kShift;
        const int64_t fy0 = y & (kOne - 1);
        int64_t piece = dy > 0 ? (kOne - fy0 + dy - 1) / dy : dy < 0 ? (fy0 - dy) / (-int64_t(dy)) : n;
        piece = std::clamp<int64_t>(piece, 1, n);
        const unsigned char* r0 = rows[j];
        // Past the last held row every position lies on row j itself (weight 0 below).
        const unsigned char* r1 = rows[j + 1] ? rows[j + 1] : r0;
        int64_t k = 0;
        if (simd)
            for (; k + 8 <= piece && ((x + 7 * int64_t(dx)) >> kShift) <= lastSafe &&
                   x + 8 * int64_t(dx) < INT32_MAX;
                 k += 8, x += 8 * int64_t(dx), y += 8 * int64_t(dy), dst += 8 * spp)
                bilinearBlock8<spp>(dst, r0, r1, int32_t(x), int32_t(y & (kOne - 1)), dx, dy);
        for (; k < piece; ++k, x += dx, y += dy, dst += spp) {
            const uint32_t fy = uint32_t(y & (kOne - 1));
            bilinear<spp>(dst, r0, fy ? r1 : r0, x >> kShift, uint32_t(x & (kOne - 1)), fy);
        }
        n -= int32_t(piece);
    }
}

template <int spp>
void drawNearest(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                 const unsigned char* const* rows) {
    for (int32_t k = 0; k < n; ++k, x += dx, y += dy, dst += spp) {
        const unsigned char* p = rows[y >> kShift] + (x >> kShift) * spp;
        for (int c = 0; c < spp; ++c)
            dst[c] = p[c];
    }
}

} // namespace

void DrawLine_Gray(unsigned char* d, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                   const unsigned char* const* rows, int32_t width) {
    drawPixelwise<1>(d, n, x, y, dx, dy, rows);
    (void)width;
}
void DrawLine_Gray2(unsigned char* d, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                    const unsigned char* const* rows, int32_t width) {
    drawRunwise<1>(d, n, x, y, dx, dy, rows, width);
}
void DrawLine_Color(unsigned char* d, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                    const unsigned char* const* rows, int32_t width) {
    drawPixelwise<3>(d, n, x, y, dx, dy, rows);
    (void)width;
}
void DrawLine_Color2(unsigned char* d, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                     const unsigned char* const* rows, int32_t width) {
    drawRunwise<3>(d, n, x, y, dx, dy, rows, width);
}
void DrawLineHighSpeed_Gray(unsigned char* d, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                            const unsigned char* const* rows, int32_t width) {
    drawNearest<1>(d, n, x, y, dx, dy, rows);
    (void)width;
}
void DrawLineHighSpeed_Color(unsigned char* d, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                             const unsigned char* const* rows, int32_t width) {
    drawNearest<3>(d, n, x, y, dx, dy, rows);
    (void)width;
}

// Shallow slopes change rows rarely, so the run-wise forms pay off there.
constexpr int32_t kShallowSlope = 1023;

DrawLineProc GetDrawLineProc(bool fast, bool colour, int32_t vecY) {
    if (fast)
        return colour ? DrawLineHighSpeed_Color : DrawLineHighSpeed_Gray;
    if (vecY <= kShallowSlope)
        return colour ? DrawLine_Color2 : DrawLine_Gray2;
    return colour ? DrawLine_Color : DrawLine_Gray;
}

} // namespace rotate_sampling

// --- the rotation object -----------------------------------------------------

struct CRotateImage::Impl {
    std::vector<const unsigned char*> ppSrc;
    std::vector<std::unique_ptr<unsigned char[]>> owned;
    int32_t m_lAllocateLine = 0;
    int32_t m_lKeepLine = 0;

    int64_t rowBytes = 0;
    int32_t srcWidth = 0, dstWidth = 0, dstHeight = 0;
    int32_t linesDone = 0;
    int64_t received = 0;

    Kdi::tagPOINT vec{kOne, 0}, perp{0, kOne};
    Kdi::tagPOINT tl{}, bl{}, tr{}, br{};
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool fast = false, cutOut = false, rightAnchored = false, fill = false, measure = false, finished = false;
    uint32_t color = 0;
    int spp = 1;

    // Positions of the current destination line's ends, y relative to ppSrc[0].
    int64_t sx = 0, sy = 0, ex = 0, ey = 0;

    RotateCoverage* coverage = nullptr;

    // The part of columns [from, to) of destination line `line` that the
    // caller lets the rotation draw, noted as drawn; false for none of it.
    bool clipSpan(int64_t line, int64_t& from, int64_t& to) const {
        if (coverage == nullptr)
            return to > from;
        const Kdi::tagRECT& c = coverage->clip;
        if (line < c.top || line >= c.bottom || line >= int64_t(coverage->spans.size()))
            return false;
        from = std::max<int64_t>(from, c.left);
        to = std::min<int64_t>(to, c.right);
        if (to <= from)
            return false;
        coverage->spans[size_t(line)] = {int32_t(from), int32_t(to)};
        return true;
    }

    void releaseRows() {
        ppSrc.clear();
        ppSrc.shrink_to_fit();
        owned.clear();
        owned.shrink_to_fit();
        m_lKeepLine = 0;
    }

    void dropRows(int64_t k) {
        k = std::min<int64_t>(k, m_lKeepLine);
        if (k <= 0)
            return;
        std::move(ppSrc.begin() + k, ppSrc.begin() + m_lKeepLine, ppSrc.begin());
        std::fill(ppSrc.begin() + (m_lKeepLine - k), ppSrc.begin() + m_lKeepLine, nullptr);
        m_lKeepLine -= int32_t(k);
    }

    void fitFourPoints();
    void detectBackground(const tagKDIIMAGEINFO& src);
    void fillDestination(tagKDIIMAGEINFO& dst) const;
    int cutOutProc(const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst, tagROTATEINFO& info);
    int rotateMain(const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst, tagROTATEINFO& info);
    // Returns the lines of the window this pass completed.
    int32_t pieceLine(const unsigned char* row, unsigned char* window, int32_t windowLines,
                      int32_t windowWidth, int32_t sync, bool& overflow);
    bool pieceLineStart(int32_t windowLines, int32_t& skipped);
    int32_t producePass(unsigned char* window, int32_t windowLines, int32_t windowWidth, int32_t sync,
                        bool last);
    int32_t lastPiece(unsigned char* window, int32_t windowLines, int32_t windowWidth, int32_t sync);
    int reserveLine();
};

CRotateImage::CRotateImage() : m(new Impl) {}
CRotateImage::~CRotateImage() = default;

void CRotateImage::Release() {
    m->releaseRows();
}

void CRotateImage::SetCoverage(RotateCoverage* coverage) {
    m->coverage = coverage;
    if (coverage != nullptr)
        coverage->spans.assign(size_t(std::max(m->dstHeight, 0)), {0, 0});
}

void CRotateImage::GetPaperSize(const Kdi::tagPOINT& topLeft, const Kdi::tagPOINT& bottomLeft,
                                const Kdi::tagPOINT& topRight, const Kdi::tagPOINT&, tagSIZE32& size) {
    size.cx = pointDistance(topLeft, topRight);
    size.cy = pointDistance(topLeft, bottomLeft);
}

void CRotateImage::Impl::fitFourPoints() {
    const int64_t W = dstWidth;
    const int32_t fx = int32_t((W * vec.x + kOne - 1) / kOne);
    const int32_t fy = vec.y >= 0 ? int32_t((W * vec.y + kOne - 1) / kOne)
                                  : -int32_t((W * -int64_t(vec.y) + kOne - 1) / kOne);
    if (rightAnchored) {
        tl = {tr.x - fx, tr.y - fy};
        bl = {br.x - fx, br.y - fy};
    } else {
        tr = {tl.x + fx, tl.y + fy};
        br = {bl.x + fx, bl.y + fy};
    }
}

int CRotateImage::Initialize(tagROTATEINFO* info) {
    Impl& s = *m;
    if (info == nullptr || info->ulSize != kRotateInfoSize || info->lBitsPerPixel < 8)
        return kRotateBadParameter;
    s.tl = info->ptLeftTop;
    s.bl = info->ptLeftBottom;
    s.tr = info->ptRightTop;
    s.br = info->ptRightBottom;
    s.left = std::min(s.tl.x, s.bl.x);
    s.top = std::min(s.tl.y, s.tr.y);
    s.right = std::max(s.tr.x, s.br.x);
    s.bottom = std::max(s.bl.y, s.br.y);
    const bool valid = s.tr.x >= s.tl.x && s.br.x >= s.bl.x && s.bl.y >= s.tl.y && s.br.y >= s.tr.y &&
                       s.left < s.right && s.top < s.bottom;
    if (!valid || info->lSrcWidth <= 0 || info->lDstWidth <= 0 || info->lDstHeight <= 0)
        return kRotateBadParameter;
    s.spp = info->lBitsPerPixel == 24 ? 3 : 1;
    s.rowBytes = int64_t(info->lSrcWidth) * s.spp;
    if (s.rowBytes > kMaxRowBytes || int64_t(info->lDstWidth) * s.spp > kMaxRowBytes)
        return kRotateBadParameter;
    s.srcWidth = info->lSrcWidth;
    s.dstWidth = info->lDstWidth;
    s.dstHeight = info->lDstHeight;
    s.fast = info->bInterpolate == 0;
    s.rightAnchored = info->bRightAnchored == 1;
    s.fill = info->lBackgroundMode != kRotateBackgroundKeep;
    s.measure = info->lBackgroundMode == kRotateBackgroundMeasure;
    s.color = info->ulBackgroundColor;
    s.vec = {kOne, 0};
    s.perp = {0, kOne};
    s.linesDone = 0;
    s.received = 0;
    if (s.left >= s.srcWidth || s.right < 0 || s.bottom < 0) {
        s.finished = true;
        return 0;
    }
    const int64_t dx = int64_t(s.tr.x) - s.tl.x, dy = int64_t(s.tr.y) - s.tl.y;
    const int64_t L = get_vector_length(dx, dy);
    if (L == 0) {
        s.finished = true;
        return 0;
    }
    s.vec = {int32_t(dx * kOne / L), int32_t(dy * kOne / L)};
    s.perp = {-s.vec.y, s.vec.x};
    if (s.vec.y == 0) {
        s.cutOut = true;
    } else if (s.vec.x == 0) {
        return kRotateVerticalEdge;
    }
    s.fitFourPoints();
    const int64_t fdx = int64_t(s.tr.x) - s.tl.x, fdy = int64_t(s.tr.y) - s.tl.y;
    const double v = fdx == 0 ? 1.0 : double(std::max<int64_t>(s.srcWidth, fdx)) * double(fdy) / double(fdx);
    const double slots = std::ceil(std::fabs(v)) + 4;
    // A slot count beyond what a pointer array can hold is a lack of memory.
    if (slots > double(INT32_MAX) / 2)
        return kRotateNoMemory;
    s.m_lAllocateLine = int32_t(slots);
    info->lAllocateLine = s.m_lAllocateLine;
    try {
        s.ppSrc.assign(size_t(s.m_lAllocateLine), nullptr);
        s.owned.resize(size_t(s.m_lAllocateLine));
    } catch (const std::bad_alloc&) {
        s.releaseRows();
        return kRotateNoMemory;
    }
    return 0;
}

void CRotateImage::Impl::detectBackground(const tagKDIIMAGEINFO& src) {
    if (src.lXResolution == 0 || src.lYResolution == 0)
        return;
    const int64_t mx = int64_t(src.lXResolution) * 1000 / 25400,
                  my = int64_t(src.lYResolution) * 1000 / 25400;
    const int64_t W = std::min<int64_t>(src.lWidth, srcWidth), H = src.lHeight;
    struct Strip {
        int64_t x0, x1, y0, y1;
    };
    std::vector<Strip> strips;
    const int64_t rowsFrom = std::max<int64_t>(top - my, 0), rowsTo = std::min<int64_t>(bottom + my, H);
    if (top - my > 0)
        strips.push_back({0, W, 0, std::min<int64_t>(top - my, H)});
    if (left - mx > 0)
        strips.push_back({0, std::min<int64_t>(left - mx, W), rowsFrom, rowsTo});
    if (right + mx < W)
        strips.push_back({std::max<int64_t>(right + mx, 0), W, rowsFrom, rowsTo});
    if (bottom + my < H)
        strips.push_back({0, W, std::max<int64_t>(bottom + my, 0), H});
    const unsigned char t[3] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
    const bool dark = t[0] <= 128;
    uint64_t sum[3] = {0, 0, 0}, count = 0;
    for (const Strip& st : strips)
        for (int64_t y = st.y0; y < st.y1; ++y) {
            const unsigned char* row = src.pImg + y * src.lSync;
            for (int64_t x = st.x0; x < st.x1; ++x) {
                const unsigned char* p = row + x * spp;
                bool counts = true;
                for (int c = 0; c < spp && counts; ++c)
                    counts = dark ? p[c] < t[c] : p[c] > t[c];
                if (!counts)
                    continue;
                for (int c = 0; c < spp; ++c)
                    sum[c] += p[c];
                ++count;
            }
        }
    if (count > 0) {
        color = 0;
        for (int c = 0; c < spp; ++c)
            color |= uint32_t(sum[c] / count) << (8 * c);
    } else {
        fill = false;
    }
    measure = false;
}

void CRotateImage::Impl::fillDestination(tagKDIIMAGEINFO& dst) const {
    const int64_t lineBytes = int64_t(dst.lWidth) * spp;
    if (dst.lHeight <= 0 || lineBytes <= 0)
        return;
    unsigned char* first = dst.pImg;
    if (spp == 3) {
        for (int64_t x = 0; x < dst.lWidth; ++x) {
            first[3 * x] = uint8_t(color);
            first[3 * x + 1] = uint8_t(color >> 8);
            first[3 * x + 2] = uint8_t(color >> 16);
        }
    } else {
        std::memset(first, uint8_t(color), size_t(lineBytes));
    }
    for (int32_t y = 1; y < dst.lHeight; ++y)
        std::memcpy(dst.pImg + int64_t(y) * dst.lSync, first, size_t(lineBytes));
}

int CRotateImage::Impl::cutOutProc(const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst, tagROTATEINFO& info) {
    const int64_t S = srcWidth;
    int32_t windowLines = std::min(dst.lHeight, dstHeight - linesDone);
    unsigned char* window = dst.pImg;
    int32_t skipped = 0;
    int64_t row = int64_t(tl.y) + linesDone;
    if (row < 0) {
        skipped = int32_t(std::min<int64_t>(windowLines, -row));
        linesDone += skipped;
        windowLines -= skipped;
        window += int64_t(skipped) * dst.lSync;
        row += skipped;
        if (row < 0) {
            info.lDstLines = skipped;
            info.lSrcLines = 0;
            return 0;
        }
    }
    const int32_t n = std::min(windowLines, dstHeight - linesDone);
    if (n <= 0) {
        info.lDstLines = skipped;
        info.lSrcLines = 0;
        return 0;
    }
    const int64_t bandH = src.lHeight;
    const int64_t sx0 = std::clamp<int64_t>(tl.x, 0, S), sx1 = std::min<int64_t>(tr.x, S);
    const int64_t y0 = std::clamp<int64_t>(int64_t(tl.y) + linesDone - received, 0, bandH);
    const int64_t y1 = std::max(y0, std::min({y0 + n, bandH, int64_t(bl.y) - received}));
    const int64_t dx0 = std::clamp<int64_t>(std::max<int64_t>(sx0 - tl.x, 0), 0, S);
    const int64_t dx1 = std::min<int64_t>(dst.lWidth, dx0 + int64_t(tr.x) - tl.x);
    const int64_t cols = std::min(sx1 - sx0, dx1 - dx0), rows = y1 - y0;
    if (cols > 0 && rows > 0) {
        // Both rectangles must lie inside their images.
        if (sx1 > src.lWidth || dx1 > dst.lWidth || rows > windowLines)
            return kRotateBadParameter;
        for (int64_t r = 0; r < rows; ++r) {
            int64_t from = dx0, to = dx0 + cols;
            if (clipSpan(linesDone + r, from, to))
                std::memcpy(window + r * dst.lSync + from * spp,
                            src.pImg + (y0 + r) * src.lSync + (sx0 + from - dx0) * spp,
                            size_t((to - from) * spp));
        }
    }
    info.lDstLines = skipped + int32_t(rows);
    info.lSrcLines = int32_t(y1);
    linesDone += int32_t(rows);
    received += y1;
    if (linesDone >= dstHeight) {
        finished = true;
        releaseRows();
    }
    return 0;
}

bool CRotateImage::Impl::pieceLineStart(int32_t windowLines, int32_t& skipped) {
    skipped = 0;
    sx = int64_t(tl.x) * kOne + int64_t(linesDone) * perp.x;
    sy = int64_t(tl.y) * kOne + int64_t(linesDone) * perp.y;
    ex = int64_t(tr.x) * kOne + int64_t(linesDone) * perp.x;
    ey = int64_t(tr.y) * kOne + int64_t(linesDone) * perp.y;
    if (sy < 0 && ey < 0) {
        // A line with both ends above the source: at least that one line is
        // passed, so a pass never stalls on a fraction of a row.
        const int64_t k = std::max<int64_t>(1, (-std::min(sy, ey)) / perp.y);
        skipped = int32_t(std::min<int64_t>(windowLines, k));
        return false;
    }
    const int64_t mm = std::min(sy, ey);
    if (mm >= 0) {
        const int64_t base = (mm / kOne) * kOne;
        sy -= base;
        ey -= base;
    }
    return true;
}

int32_t CRotateImage::Impl::producePass(unsigned char* window, int32_t windowLines, int32_t windowWidth,
                                        int32_t sync, bool last) {
    const int64_t S = srcWidth, W = dstWidth;
    const int64_t maxX = (S - 1) * kOne;
    const rotate_sampling::DrawLineProc draw = rotate_sampling::GetDrawLineProc(fast, spp == 3, vec.y);
    int32_t done = 0;
    while (done < windowLines) {
        if (last && m_lKeepLine <= 1)
            return windowLines;
        int64_t l = 0, r = 0;
        if (sx < 0)
            l = ceilDiv(-sx, vec.x);
        if (sy < 0 && vec.y > 0)
            l = std::max<int64_t>(l, (vec.y - sy - 1) / vec.y);
        if (ex > maxX)
            r = ceilDiv(ex - maxX, vec.x);
        if (ey < 0 && vec.y < 0)
            r = std::max<int64_t>(r, ((-int64_t(vec.y) - 1) - ey) / (-int64_t(vec.y)));
        if (last) {
            const int64_t B = int64_t(m_lKeepLine - 1) * kOne;
            if (sy > B && vec.y < 0)
                l = std::max<int64_t>(l, (B - sy + vec.y) / vec.y);
            if (ey > B && vec.y > 0)
                r = std::max<int64_t>(r, (ey - B + vec.y) / vec.y);
        }
        int64_t n = W - l - r;
        l = std::min<int64_t>(l, windowWidth);
        n = std::clamp<int64_t>(n, 0, windowWidth - l);
        const int64_t y0 = sy + l * vec.y;
        if (!last && n > 0) {
            const int64_t deepest = vec.y > 0 ? y0 + n * vec.y : y0;
            if (deepest >= int64_t(m_lKeepLine - 2) * kOne)
                break;
        }
        int64_t from = l, to = l + n;
        if (clipSpan(int64_t(linesDone) + done, from, to))
            draw(window + int64_t(done) * sync + from * spp, int32_t(to - from), sx + from * vec.x,
                 y0 + (from - l) * vec.y, vec.x, vec.y, ppSrc.data(), srcWidth);
        sx += perp.x;
        ex += perp.x;
        sy += perp.y;
        ey += perp.y;
        const int64_t mm = std::min(sy, ey);
        if (mm > kOne - 1) {
            const int64_t k = mm / kOne;
            sy -= k * kOne;
            ey -= k * kOne;
            dropRows(k);
        }
        ++done;
    }
    if (last && m_lKeepLine <= 1)
        return windowLines;
    return done;
}

int32_t CRotateImage::Impl::pieceLine(const unsigned char* row, unsigned char* window, int32_t windowLines,
                                      int32_t windowWidth, int32_t sync, bool& overflow) {
    const int64_t index = received++;
    if (index < std::min(tl.y, tr.y))
        return 0;
    // The slot after the last held row stays free: samplers look at it.
    if (m_lKeepLine + 1 >= m_lAllocateLine) {
        overflow = true;
        return 0;
    }
    ppSrc[size_t(m_lKeepLine++)] = row;
    int32_t skipped = 0;
    if (!pieceLineStart(windowLines, skipped)) {
        linesDone += skipped;
        return skipped;
    }
    const int32_t done = producePass(window, windowLines, windowWidth, sync, false);
    linesDone += done;
    return done;
}

int32_t CRotateImage::Impl::lastPiece(unsigned char* window, int32_t windowLines, int32_t windowWidth,
                                      int32_t sync) {
    int32_t total = 0;
    while (total < windowLines) {
        int32_t skipped = 0;
        if (m_lKeepLine <= 1) {
            skipped = windowLines - total;
        } else if (pieceLineStart(windowLines - total, skipped)) {
            skipped =
                producePass(window + int64_t(total) * sync, windowLines - total, windowWidth, sync, true);
        }
        linesDone += skipped;
        total += skipped;
    }
    return total;
}

int CRotateImage::Impl::reserveLine() {
    for (int32_t i = 0; i < m_lKeepLine; ++i) {
        if (!owned[size_t(i)]) {
            owned[size_t(i)].reset(new (std::nothrow) unsigned char[size_t(rowBytes)]);
            if (!owned[size_t(i)])
                return kRotateNoMemory;
        }
        if (ppSrc[size_t(i)] != owned[size_t(i)].get()) {
            std::memcpy(owned[size_t(i)].get(), ppSrc[size_t(i)], size_t(rowBytes));
            ppSrc[size_t(i)] = owned[size_t(i)].get();
        }
    }
    return 0;
}

int CRotateImage::Impl::rotateMain(const tagKDIIMAGEINFO& src, tagKDIIMAGEINFO& dst, tagROTATEINFO& info) {
    unsigned char* window = dst.pImg;
    int32_t windowLines = std::min(dst.lHeight, dstHeight - linesDone);
    info.lDstLines = 0;
    info.lSrcLines = 0;
    bool overflow = false;
    for (int32_t y = 0; y < src.lHeight && windowLines > 0; ++y) {
        const int32_t done = pieceLine(src.pImg + int64_t(y) * src.lSync, window, windowLines, dst.lWidth,
                                       dst.lSync, overflow);
        if (overflow)
            return kRotateBadParameter;
        ++info.lSrcLines;
        info.lDstLines += done;
        window += int64_t(done) * dst.lSync;
        windowLines -= done;
    }
    if (linesDone < dstHeight) {
        if (info.bWholePage != 1)
            return reserveLine();
        if (windowLines > 0)
            info.lDstLines += lastPiece(window, windowLines, dst.lWidth, dst.lSync);
        if (linesDone < dstHeight)
            return 0;
    }
    info.lSrcLines = src.lHeight;
    releaseRows();
    finished = true;
    return 0;
}

namespace {

int32_t bitsPerPixel(const tagKDIIMAGEINFO& image) {
    return image.lBps * image.lSpp;
}

} // namespace

int CRotateImage::Rotate(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info) {
    Impl& s = *m;
    if (src == nullptr || dst == nullptr || info == nullptr)
        return kRotateBadParameter;
    const int32_t bits = bitsPerPixel(*src);
    if (bits != 8 && bits != 24)
        return kRotateBadParameter;
    // The images must hold what the handle was made for: the rows it reads
    // and the lines it writes.
    if (bits != s.spp * 8 || bitsPerPixel(*dst) != bits || src->lHeight < 0 || dst->lHeight < 0 ||
        (src->lHeight > 0 && (src->pImg == nullptr || src->lSync < s.rowBytes || src->lWidth < s.srcWidth)) ||
        (dst->lHeight > 0 && dst->lWidth > 0 &&
         (dst->pImg == nullptr || int64_t(dst->lSync) < int64_t(dst->lWidth) * s.spp)))
        return kRotateBadParameter;
    if (s.measure) {
        if (info->bWholePage != 1)
            return kRotateBadParameter;
        s.detectBackground(*src);
        info->ulBackgroundColor = s.color;
    }
    if (s.fill)
        s.fillDestination(*dst);
    if (s.finished) {
        info->lDstLines = 0;
        info->lSrcLines = src->lHeight;
        return 0;
    }
    if (dst->lWidth <= 0 || dst->lHeight <= 0) {
        info->lDstLines = 0;
        info->lSrcLines = 0;
        return 0;
    }
    return s.cutOut ? s.cutOutProc(*src, *dst, *info) : s.rotateMain(*src, *dst, *info);
}

// --- handles and entry points --------------------------------------------------

namespace {

constexpr uint32_t kRotateTableTag = 0x2F81C3A5;

HandleTable<CRotateImage>& rotators() {
    static HandleTable<CRotateImage> table(kRotateTableTag);
    return table;
}

CRotateImage* rotatorOf(const void* handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || value > UINT32_MAX)
        return nullptr;
    return rotators().find(uint32_t(value));
}

std::atomic<uint32_t> g_debugFlag{0};

} // namespace

int CreateRotateImageHandle(tagROTATEINFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            if (info == nullptr)
                return kRotateBadParameter;
            try {
                auto rotator = std::make_unique<CRotateImage>();
                const int r = rotator->Initialize(info);
                if (r != 0)
                    return r;
                const uint32_t token = rotators().add(std::move(rotator));
                if (token == 0)
                    return kRotateNoMemory;
                info->hHandle = reinterpret_cast<void*>(uintptr_t(token));
                return 0;
            } catch (const std::bad_alloc&) {
                return kRotateNoMemory;
            }
        },
        [](int code) { return code == kKdiNotEnoughMemory ? kRotateNoMemory : kRotateBadParameter; });
}

int RotateImage(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            if (info == nullptr || src == nullptr)
                return kRotateBadParameter;
            const int32_t bits = bitsPerPixel(*src);
            if (bits != 8 && bits != 24)
                return kRotateBadParameter;
            if (info->hHandle == nullptr)
                return RotateImagePageAndDetectTextSlant(src, dst, info);
            if (dst == nullptr)
                return kRotateBadParameter;
            CRotateImage* rotator = rotatorOf(info->hHandle);
            if (rotator == nullptr)
                return kRotateBadParameter;
            try {
                return rotator->Rotate(src, dst, info);
            } catch (const std::bad_alloc&) {
                return kRotateNoMemory;
            }
        },
        [](int code) { return code == kKdiNotEnoughMemory ? kRotateNoMemory : kRotateBadParameter; });
}

int ReleaseRotateImageHandle(tagROTATEINFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            if (info == nullptr)
                return 0;
            const auto value = reinterpret_cast<uintptr_t>(info->hHandle);
            if (value != 0 && value <= UINT32_MAX)
                rotators().remove(uint32_t(value));
            info->hHandle = nullptr;
            return 0;
        },
        [](int code) { return code == kKdiNotEnoughMemory ? kRotateNoMemory : kRotateBadParameter; });
}

int RotateImagePage(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            if (info == nullptr || info->bWholePage == 0)
                return kRotateBadParameter;
            int r = CreateRotateImageHandle(info);
            if (r == 0)
                r = RotateImage(src, dst, info);
            ReleaseRotateImageHandle(info);
            return r;
        },
        [](int code) { return code == kKdiNotEnoughMemory ? kRotateNoMemory : kRotateBadParameter; });
}

int GetRotateImagePaperSize(tagROTATEINFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            if (info == nullptr)
                return kRotateBadParameter;
            tagSIZE32 size{};
            CRotateImage::GetPaperSize(info->ptLeftTop, info->ptLeftBottom, info->ptRightTop,
                                       info->ptRightBottom, size);
            info->lDstWidth = size.cx;
            info->lDstHeight = size.cy;
            return 0;
        },
        [](int code) { return code == kKdiNotEnoughMemory ? kRotateNoMemory : kRotateBadParameter; });
}

namespace ROTATEIMAGE_COMMON_FUNCTION {

void SetDebugFlag(uint32_t value) {
    g_debugFlag = value;
}

uint32_t GetDebugFlag() {
    return g_debugFlag;
}

void RotateFourPoint(Kdi::tagPOINT& topLeft, Kdi::tagPOINT& bottomLeft, Kdi::tagPOINT& topRight,
                     Kdi::tagPOINT& bottomRight, double angle) {
    if (angle == 0.0)
        return;
    const int32_t cx = topLeft.x + (bottomRight.x - topLeft.x) / 2;
    const int32_t cy = topLeft.y + (bottomRight.y - topLeft.y) / 2;
    const double c = std::cos(angle), s = std::sin(angle);
    auto turn = [&](Kdi::tagPOINT& p) {
        const double dx = p.x - cx, dy = p.y - cy;
        p = {cx + int32_t(dx * c - dy * s), cy + int32_t(dx * s + dy * c)};
    };
    turn(topLeft);
    turn(topRight);
    bottomLeft = {2 * cx - topRight.x, 2 * cy - topRight.y};
    bottomRight = {2 * cx - topLeft.x, 2 * cy - topLeft.y};
}

void CalcNewFourPoint(tagROTATEINFO* info, double angle) {
    if (info == nullptr || info->ulSize < kRotateInfoSize)
        return;
    tagSIZE32 size{};
    CRotateImage::GetPaperSize(info->ptLeftTop, info->ptLeftBottom, info->ptRightTop, info->ptRightBottom,
                               size);
    const int32_t x0 = info->bRightAnchored == 1 ? info->lDstWidth - size.cx : 0;
    info->dstLeftTop = {x0, 0};
    info->dstLeftBottom = {x0, size.cy};
    info->dstRightTop = {x0 + size.cx, 0};
    info->dstRightBottom = {x0 + size.cx, size.cy};
    RotateFourPoint(info->dstLeftTop, info->dstLeftBottom, info->dstRightTop, info->dstRightBottom, angle);
    info->lSin = int32_t(std::sin(angle) * 1024);
    info->lCos = int32_t(std::cos(angle) * 1024);
}

} // namespace ROTATEIMAGE_COMMON_FUNCTION

// --- page call with the text-slant step ----------------------------------------

namespace {

// Pixel blocks of the working images, released however the step ends.
struct WorkImage {
    tagKDIIMAGEINFO info{};
    std::unique_ptr<unsigned char[]> pixels;

    bool make(const tagKDIIMAGEINFO& shape, int32_t width, int32_t height, unsigned char fill) {
        info = shape;
        info.lXpos = 0;
        info.lYpos = 0;
        info.lWidth = width;
        info.lHeight = height;
        info.lSync = width;
        info.lBps = 8;
        info.lSpp = 1;
        info.ulRGBOrder = 0;
        const size_t size = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
        info.tImageSize = uint32_t(size);
        pixels.reset(new (std::nothrow) unsigned char[std::max<size_t>(size, 1)]);
        info.pImg = pixels.get();
        if (pixels)
            std::memset(pixels.get(), fill, size);
        return pixels != nullptr;
    }
};

constexpr unsigned char kLightWorkPixel = 255;

} // namespace

namespace ROTATEIMAGE_COMMON_FUNCTION {

int ToGrayImage(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src) {
    if (dst == nullptr || src == nullptr || src->ulRGBOrder != 0 || src->pImg == nullptr)
        return kRotateBadParameter;
    for (int32_t y = 0; y < src->lHeight; ++y) {
        const unsigned char* s = src->pImg + int64_t(y) * src->lSync;
        unsigned char* d = dst->pImg + int64_t(y) * dst->lSync;
        for (int32_t x = 0; x < src->lWidth; ++x, s += 3)
            d[x] = static_cast<unsigned char>((306 * s[0] + 601 * s[1] + 117 * s[2]) >> 10);
    }
    return 0;
}

int ToHalveImage(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagROTATEINFO* info) {
    if (dst == nullptr || src == nullptr || info == nullptr || bitsPerPixel(*src) != 8)
        return kRotateBadParameter;
    for (int32_t y = 0; y < dst->lHeight; ++y) {
        const unsigned char* a = src->pImg + int64_t(2 * y) * src->lSync;
        const unsigned char* b = a + src->lSync;
        unsigned char* d = dst->pImg + int64_t(y) * dst->lSync;
        for (int32_t x = 0; x < dst->lWidth; ++x)
            d[x] = static_cast<unsigned char>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
    }
    info->lSrcWidth /= 2;
    for (Kdi::tagPOINT* p :
         {&info->ptLeftTop, &info->ptLeftBottom, &info->ptRightTop, &info->ptRightBottom}) {
        p->x /= 2;
        p->y /= 2;
    }
    return 0;
}

int CordinateToDetectTextImage(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagROTATEINFO* rec) {
    if (dst == nullptr || src == nullptr || rec == nullptr || rec->ulSize < kRotateInfoSize ||
        rec->pTextSlantInfo == nullptr || src->pImg == nullptr)
        return kRotateBadParameter;
    tagROTATEINFO copy = *rec;
    const int32_t bits = bitsPerPixel(*src);
    if (bits != 8 && bits != 24)
        return kRotateBadParameter;
    try {
        WorkImage gray, halved;
        tagKDIIMAGEINFO current = *src;
        if (bits == 24) {
            if (src->ulRGBOrder != 0)
                return kRotateBadParameter;
            if (!gray.make(*src, src->lWidth, src->lHeight, 0))
                return kRotateNoMemory;
            ToGrayImage(&gray.info, src);
            current = gray.info;
        }
        // The working image is gray whatever the page is.
        copy.lBitsPerPixel = 8;
        const int32_t T = rec->pTextSlantInfo->lHalfResolution;
        while (T > 0 && current.lXResolution >= 2 * int64_t(T) && current.lWidth >= 2 &&
               current.lHeight >= 2) {
            WorkImage next;
            if (!next.make(current, current.lWidth / 2, current.lHeight / 2, 0))
                return kRotateNoMemory;
            next.info.lXResolution = current.lXResolution / 2;
            next.info.lYResolution = current.lYResolution / 2;
            ToHalveImage(&next.info, &current, &copy);
            halved = std::move(next);
            current = halved.info;
        }
        tagSIZE32 size{};
        CRotateImage::GetPaperSize(copy.ptLeftTop, copy.ptLeftBottom, copy.ptRightTop, copy.ptRightBottom,
                                   size);
        copy.lDstWidth = size.cx;
        copy.lDstHeight = size.cy;
        // Margins the rotation does not reach stay light, out of the binarised text.
        WorkImage work;
        if (!work.make(current, size.cx, size.cy, kLightWorkPixel))
            return kRotateNoMemory;
        copy.ulFlags &= ~kRotateMeasureTextSlant;
        copy.hHandle = nullptr;
        const int r = RotateImagePage(&current, &work.info, &copy);
        if (r != 0)
            return r;
        *dst = work.info;
        work.pixels.release();
        return 0;
    } catch (const std::bad_alloc&) {
        return kRotateNoMemory;
    }
}

int DetectTextSlant_for_RotateImage(tagKDIIMAGEINFO* src, tagROTATEINFO* info) {
    tagKDIIMAGEINFO work{};
    int r = CordinateToDetectTextImage(&work, src, info);
    if (r != 0)
        return r;
    std::unique_ptr<unsigned char[]> pixels(work.pImg);
    r = DetectTextSlant(&work, info->pTextSlantInfo);
    if (r == 0)
        RotateFourPoint(info->ptLeftTop, info->ptLeftBottom, info->ptRightTop, info->ptRightBottom,
                        info->pTextSlantInfo->dAngle);
    return r;
}

} // namespace ROTATEIMAGE_COMMON_FUNCTION

namespace {

// RotateImagePage with a rotator of its own instead of one in the handle
// table, so that it can be told what to draw.
int rotatePageCovered(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info,
                      RotateCoverage* coverage) {
    if (info->bWholePage == 0)
        return kRotateBadParameter;
    CRotateImage rotator;
    if (const int r = rotator.Initialize(info); r != 0)
        return r;
    if (src == nullptr || dst == nullptr)
        return kRotateBadParameter;
    const int32_t bits = bitsPerPixel(*src);
    if (bits != 8 && bits != 24)
        return kRotateBadParameter;
    rotator.SetCoverage(coverage);
    return rotator.Rotate(src, dst, info);
}

} // namespace

int RotateImagePageAndDetectTextSlant(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info) {
    return RotateImagePageAndDetectTextSlant(src, dst, info, nullptr);
}

int RotateImagePageAndDetectTextSlant(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info,
                                      RotateCoverage* coverage) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            using namespace ROTATEIMAGE_COMMON_FUNCTION;
            if (info == nullptr || info->bWholePage == 0)
                return kRotateBadParameter;
            // The caller's handle field and counters stay as they are.
            tagROTATEINFO copy = *info;
            copy.hHandle = nullptr;
            double angle = 0.0;
            if (copy.ulFlags & kRotateMeasureTextSlant) {
                const int r = DetectTextSlant_for_RotateImage(src, &copy);
                if (r != 0)
                    return r;
                if (dst == nullptr)
                    return 0;
                angle = copy.pTextSlantInfo->dAngle;
            } else {
                if ((copy.ulFlags & kRotateGivenTextSlant) && copy.pTextSlantInfo != nullptr)
                    angle = copy.pTextSlantInfo->dAngle;
                RotateFourPoint(copy.ptLeftTop, copy.ptLeftBottom, copy.ptRightTop, copy.ptRightBottom,
                                angle);
                if (dst == nullptr)
                    return kRotateBadParameter;
            }
            CalcNewFourPoint(info, -angle);
            return coverage != nullptr ? rotatePageCovered(src, dst, &copy, coverage)
                                       : RotateImagePage(src, dst, &copy);
        },
        [](int code) { return code == kKdiNotEnoughMemory ? kRotateNoMemory : kRotateBadParameter; });
}
