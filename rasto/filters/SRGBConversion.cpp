/*
 * Multiplies each pixel of an 8-bit, three-sample image by a 3 x 3 matrix, in place. setInfo
 * stores the settings; pass picks the matrix, prepares a shuffle and coefficient plan from it and
 * converts row by row. Within a row the widest vector form the processor offers goes first,
 * narrower ones continue from where it stopped, and the scalar form finishes. All forms must give
 * identical bytes, or the result would depend on the processor and on the position in the row.
 */
#include "filters/SRGBConversion.h"

#include "filters/StagePixels.h"
#include "frame/CpuFeatures.h"
#include "frame/Img.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace Kdi::Rasto::QXT72 {
namespace {

// Each row adds up to 1023, and with the rounding term equal samples come out unchanged: 255 gives
// (1023 * 255 + 512) >> 10 = 255.
constexpr int32_t SRGBMatrixFeeder[3][3] = {{1062, 99, -138}, {99, 1244, -320}, {208, -469, 1284}};
constexpr int32_t SRGBMatrixFlatbed[3][3] = {{1062, 99, -138}, {99, 1244, -320}, {208, -469, 1284}};

constexpr int kFractionBits = 10;
// Half of one output step, so that the shift rounds to nearest instead of down.
constexpr int32_t kRounding = 1 << (kFractionBits - 1);

void copyMatrix(int32_t (*target)[3], const int32_t (&source)[3][3]) {
    if (target != nullptr)
        std::memcpy(target, source, sizeof source);
}

using Matrix = int32_t[3][3];

void convertFrom(unsigned char* row, int32_t from, int32_t width, const Matrix& m) {
    unsigned char* p = row + int64_t(from) * 3;
    for (int32_t x = from; x < width; ++x, p += 3) {
        // All three samples are read before any is written, since each output depends on all of
        // them. The 64-bit type leaves room for caller-supplied coefficients of full 32-bit size.
        const int64_t a = p[0], b = p[1], c = p[2];
        for (int i = 0; i < 3; ++i) {
            const int64_t v = (m[i][0] * a + m[i][1] * b + m[i][2] * c + kRounding) >> kFractionBits;
            p[i] = static_cast<unsigned char>(std::clamp<int64_t>(v, 0, 255));
        }
    }
}

// The vector forms multiply 16-bit samples by 16-bit coefficients in pairs,
// which gives the scalar sums exactly while every coefficient fits 16 bits.
bool fitsVectorForm(const Matrix& m) {
    for (const auto& row : m)
        for (int32_t v : row)
            if (v < INT16_MIN || v > INT16_MAX)
                return false;
    return true;
}

// Four pixels (12 output samples) as three vectors of four 32-bit sums:
// output j = 4k + t of vector k is sample j % 3 of pixel j / 3, made of the
// pair (a, b) times (M[i][0], M[i][1]) plus the pair (c, 0) times (M[i][2], 0).
struct VectorPlan {
    // Shuffle patterns and coefficients for the three vectors, kept as plain arrays so that the
    // SSSE3 and AVX2 forms can load the same plan.
    int8_t abShuffle[3][16], cShuffle[3][16];
    int16_t abCoef[3][8], cCoef[3][8];

    explicit VectorPlan(const Matrix& m) {
        // A shuffle index with its top bit set writes a zero byte, which widens the unsigned
        // samples to 16 bits.
        constexpr int8_t kZero = -128;
        for (int k = 0; k < 3; ++k)
            for (int t = 0; t < 4; ++t) {
                // For k = 1, t = 1: j = 5, so p = 1 and i = 2. That sum is the third sample of
                // pixel 1, made of bytes 3, 4 and 5 with matrix row 2.
                const int j = 4 * k + t, p = j / 3, i = j % 3;
                const int8_t ab[4] = {int8_t(3 * p), kZero, int8_t(3 * p + 1), kZero};
                const int8_t c[4] = {int8_t(3 * p + 2), kZero, kZero, kZero};
                std::memcpy(&abShuffle[k][4 * t], ab, 4);
                std::memcpy(&cShuffle[k][4 * t], c, 4);
                abCoef[k][2 * t] = int16_t(m[i][0]);
                abCoef[k][2 * t + 1] = int16_t(m[i][1]);
                cCoef[k][2 * t] = int16_t(m[i][2]);
                cCoef[k][2 * t + 1] = 0;
            }
    }
};

// A step stores only the bytes of its own pixels. Storing the next step's
// input back with them would make the next load overlap a store still in
// flight, which the processor cannot forward: it waited on every step.
__attribute__((target("ssse3"))) inline void storeTwelve(unsigned char* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(p + 8, &last, 4);
}

__attribute__((target("ssse3"))) int32_t convertSsse3(unsigned char* row, int32_t from, int32_t width,
                                                      const VectorPlan& plan) {
    __m128i abShuffle[3], cShuffle[3], abCoef[3], cCoef[3];
    for (int k = 0; k < 3; ++k) {
        abShuffle[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.abShuffle[k]));
        cShuffle[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.cShuffle[k]));
        abCoef[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.abCoef[k]));
        cCoef[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.cCoef[k]));
    }
    const __m128i rounding = _mm_set1_epi32(kRounding);
    int32_t x = from;
    // A step converts 12 bytes but loads 16, so the limit is on the load. At width 10 it runs at x
    // = 0 and 4 and returns 8, leaving two pixels to the scalar form.
    for (; 3 * int64_t(x) + 16 <= 3 * int64_t(width); x += 4) {
        unsigned char* p = row + 3 * int64_t(x);
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i v[3];
        for (int k = 0; k < 3; ++k) {
            const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(in, abShuffle[k]), abCoef[k]),
                                              _mm_madd_epi16(_mm_shuffle_epi8(in, cShuffle[k]), cCoef[k]));
            v[k] = _mm_srai_epi32(_mm_add_epi32(sum, rounding), kFractionBits);
        }
        // The two saturating packs do the work of the scalar clamp to 0..255. v[2] is passed twice
        // only to fill the register; the store drops the copy.
        storeTwelve(p, _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[2])));
    }
    return x;
}

// The AVX2 byte shuffle works within each 128-bit lane, so both lanes need the same pattern.
__attribute__((target("avx2"))) inline __m256i both(const void* bytes) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(bytes)));
}

// Eight pixels a step: the lanes hold the four pixels at p and at p + 12.
__attribute__((target("avx2"))) int32_t convertAvx2(unsigned char* row, int32_t from, int32_t width,
                                                    const VectorPlan& plan) {
    __m256i abShuffle[3], cShuffle[3], abCoef[3], cCoef[3];
    for (int k = 0; k < 3; ++k) {
        abShuffle[k] = both(plan.abShuffle[k]);
        cShuffle[k] = both(plan.cShuffle[k]);
        abCoef[k] = both(plan.abCoef[k]);
        cCoef[k] = both(plan.cCoef[k]);
    }
    const __m256i rounding = _mm256_set1_epi32(kRounding);
    const __m128i lowTwelve = _mm_setr_epi32(-1, -1, -1, 0);
    int32_t x = from;
    // The second load starts at byte 12 and ends at byte 28, the furthest a step reads.
    for (; 3 * int64_t(x) + 28 <= 3 * int64_t(width); x += 8) {
        unsigned char* p = row + 3 * int64_t(x);
        const __m256i in =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<__m128i*>(p))),
                                    _mm_loadu_si128(reinterpret_cast<__m128i*>(p + 12)), 1);
        __m256i v[3];
        for (int k = 0; k < 3; ++k) {
            const __m256i sum =
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(in, abShuffle[k]), abCoef[k]),
                                 _mm256_madd_epi16(_mm256_shuffle_epi8(in, cShuffle[k]), cCoef[k]));
            v[k] = _mm256_srai_epi32(_mm256_add_epi32(sum, rounding), kFractionBits);
        }
        const __m256i out =
            _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[2]));
        // Each lane holds its four pixels in bytes 0..11: 24 bytes, stored
        // as 16 and 8.
        const __m128i low = _mm256_castsi256_si128(out), high = _mm256_extracti128_si256(out, 1);
        // Closes the gap between the lanes: the first 4 bytes of the high lane fill bytes 12..15,
        // and its remaining 8 go to p + 16.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_or_si128(_mm_and_si128(low, lowTwelve), _mm_slli_si128(high, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_srli_si128(high, 4));
    }
    return x;
}

// Each form returns the first pixel it did not convert, so no pixel goes through the matrix twice.
// At width 22 AVX2 does 16 pixels, SSSE3 the next 4 and the scalar form the last 2.
void convertRow(unsigned char* row, int32_t width, const Matrix& m, const VectorPlan* plan) {
    int32_t done = 0;
    if (plan != nullptr) {
        if (UseCpuFeature(CpuFeature::Avx2))
            done = convertAvx2(row, done, width, *plan);
        if (UseCpuFeature(CpuFeature::Ssse3))
            done = convertSsse3(row, done, width, *plan);
    }
    convertFrom(row, done, width, m);
}

} // namespace

void getSRGBMatrixFeeder(int32_t (*target)[3], int32_t) {
    copyMatrix(target, SRGBMatrixFeeder);
}

void getSRGBMatrixFlatbed(int32_t (*target)[3], int32_t) {
    copyMatrix(target, SRGBMatrixFlatbed);
}

void getSRGBMatrixFeederPhoto(int32_t (*target)[3], int32_t unused) {
    getSRGBMatrixFeeder(target, unused);
}

// A refused record leaves the earlier settings in place. Type is not checked until pass runs.
int CSRGBConversion::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagSRGBCONVERSIONINFO*>(info);
    if (record == nullptr || record->ulSize != kSRGBConversionInfoSize)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CSRGBConversion::pass(CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    // Images of another layout pass through unchanged and count as done.
    if (hasNoPixels(info) || info.lBps != 8 || info.lSpp != 3 || info.ulRGBOrder != 0)
        return kIPDone;
    int32_t m[3][3];
    switch (m_info.Type) {
    case 0:
        getSRGBMatrixFeeder(m, 0);
        break;
    case 1:
        getSRGBMatrixFlatbed(m, 0);
        break;
    case 2:
        std::memcpy(m, m_info.Matrix, sizeof m);
        break;
    default:
        return kIPBadParameter;
    }
    if (!rowsFit(info, int64_t(info.lWidth) * 3))
        return kIPBadParameter;
    // The plan is built for any matrix, though its casts to 16 bits can cut large coefficients; it
    // is handed on only when they all fit, otherwise whole rows take the scalar form.
    const VectorPlan plan(m);
    const VectorPlan* vector = fitsVectorForm(m) ? &plan : nullptr;
    for (int32_t y = 0; y < info.lHeight; ++y)
        convertRow(info.pImg + int64_t(y) * info.lSync, info.lWidth, m, vector);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
