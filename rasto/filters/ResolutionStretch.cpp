// Line stretchers of the plain resolution conversion.
#include "filters/ResolutionConvertNormal.h"

#include <algorithm>
#include <array>

namespace Kdi::Rasto {
namespace {

using Stage = CResolutionConvertNormal;

// Groups of the x table: entry 0 adds the pixel to the open group, a non-zero
// entry closes it (or, with no group open, repeats the pixel entry times).
template <int Spp>
int groupStretch(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth,
                 const int32_t* table) {
    // The table is read once per source pixel, so it needs srcWidth entries unless the output
    // fills up earlier.
    if (dstWidth <= 0 || table == nullptr)
        return -1;
    uint32_t sum[Spp] = {};
    uint32_t count = 0;
    int32_t out = 0;
    for (int32_t x = 0; x < srcWidth && out < dstWidth; ++x) {
        const unsigned char* p = src + int64_t(x) * Spp;
        for (int c = 0; c < Spp; ++c)
            sum[c] += p[c];
        ++count;
        const int32_t e = table[x];
        if (e == 0)
            continue;
        // The entry's size matters only for a pixel standing alone. Entries 0, 0, 1 over samples
        // 10, 20, 31 give one output of 61 / 3 = 20, while an entry of 3 with no group open writes
        // its pixel three times.
        const int32_t repeat = count > 1 ? 1 : e;
        for (int32_t r = 0; r < repeat && out < dstWidth; ++r, ++out)
            for (int c = 0; c < Spp; ++c)
                dst[int64_t(out) * Spp + c] = static_cast<unsigned char>(sum[c] / count);
        std::fill(sum, sum + Spp, 0u);
        count = 0;
    }
    return 0;
}

// Output pixel k lies at (src - 1) * k / (dst - 1) source pixels.
int linearStretch(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth, int spp) {
    // Works for enlarging and reducing alike, and both end pixels of the line are kept exactly.
    if (dstWidth <= 0 || srcWidth <= 0)
        return -1;
    constexpr int32_t unit = Stage::LINER_UNIT;
    // Stopping one pixel early keeps dstWidth - 1 above zero as the divisor and i + 1 inside the
    // source line.
    for (int32_t k = 0; k + 1 < dstWidth; ++k) {
        // Position in fractions of LINER_UNIT. For 3 source and 5 output pixels, k = 1 gives 2 * 1
        // * unit / 4, half a unit: i is 0 and pixels 0 and 1 weigh the same.
        const int64_t p = int64_t(srcWidth - 1) * k * unit / (dstWidth - 1);
        const int64_t i = p / unit;
        const int32_t f = static_cast<int32_t>(p % unit);
        for (int c = 0; c < spp; ++c) {
            const int32_t a = src[i * spp + c];
            // The right neighbour has weight 0 at a whole position (the last pixel included).
            const int32_t b = f != 0 ? src[(i + 1) * spp + c] : 0;
            dst[int64_t(k) * spp + c] =
                static_cast<unsigned char>(((unit - f) * a + f * b + unit / 2) / unit);
        }
    }
    // The last output pixel is a plain copy, which also covers an output width of 1, where the
    // loop above does not run.
    for (int c = 0; c < spp; ++c)
        dst[int64_t(dstWidth - 1) * spp + c] = src[int64_t(srcWidth - 1) * spp + c];
    return 0;
}

// T[a * 256 + b] = (2a + b) / 3, the same for every stretcher, made once.
const unsigned char* twoThirdsTable() {
    // A function-local static is built on first use, and C++ makes other threads wait until it is
    // complete. The largest entry is (2 * 255 + 255) / 3 = 255, so the cast loses nothing; a = 10,
    // b = 20 gives 40 / 3 = 13.
    static const std::array<unsigned char, 256 * 256> table = [] {
        std::array<unsigned char, 256 * 256> t{};
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                t[size_t(a) * 256 + b] = static_cast<unsigned char>((2 * a + b) / 3);
        return t;
    }();
    return table.data();
}

} // namespace

int Stage::CStretchData::StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src,
                                         int32_t srcWidth, const int32_t* table) {
    return groupStretch<1>(dst, dstWidth, src, srcWidth, table);
}

int Stage::CStretchRGBData::StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src,
                                            int32_t srcWidth, const int32_t* table) {
    return groupStretch<3>(dst, dstWidth, src, srcWidth, table);
}

// Same grouping as groupStretch, but on packed one-bit pixels with the leftmost pixel in the top
// bit of each byte.
int Stage::CStretchBinData::StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src,
                                            int32_t srcWidth, const int32_t* table) {
    if (dstWidth <= 0 || table == nullptr)
        return -1;
    // The loop below only sets bits, so the line must start out as zeros. Ten pixels take (10 + 7)
    // / 8 = 2 bytes.
    std::fill(dst, dst + (int64_t(dstWidth) + 7) / 8, static_cast<unsigned char>(0));
    uint32_t sum = 0, count = 0;
    int32_t out = 0;
    auto bit = [&](int32_t x) { return (src[x >> 3] >> (7 - (x & 7))) & 1u; };
    for (int32_t x = 0; x < srcWidth && out < dstWidth; ++x) {
        sum += bit(x);
        ++count;
        const int32_t e = table[x];
        if (e == 0)
            continue;
        const int32_t repeat = count > 1 ? 1 : e;
        // The integer quotient is non-zero only when every bit of the group is set: bits 1, 1, 0
        // give 2 / 3 = 0 and the output bit stays clear.
        for (int32_t r = 0; r < repeat && out < dstWidth; ++r, ++out)
            if (sum / count != 0)
                dst[out >> 3] = static_cast<unsigned char>(dst[out >> 3] | (0x80 >> (out & 7)));
        sum = count = 0;
    }
    return 0;
}

// Stores the same positions that linearStretch works out for itself. With fewer than two outputs
// or no source pixel the entries stay 0, which avoids dividing by dst - 1 = 0.
void Stage::CStretchLinearData::makeLinearCountTable(std::vector<int32_t>& table, int32_t dst, int32_t src) {
    table.assign(std::max(dst, 0), 0);
    if (dst < 2 || src < 1)
        return;
    for (int32_t i = 0; i < dst; ++i)
        table[i] = static_cast<int32_t>(int64_t(src - 1) * i * LINER_UNIT / (dst - 1));
}

// The table argument is ignored, so it may be null here.
int Stage::CStretchLinearData::StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src,
                                               int32_t srcWidth, const int32_t*) {
    return linearStretch(dst, dstWidth, src, srcWidth, 1);
}

int Stage::CStretchLinearRGBData::StretchDataProc(unsigned char* dst, int32_t dstWidth,
                                                  const unsigned char* src, int32_t srcWidth,
                                                  const int32_t*) {
    return linearStretch(dst, dstWidth, src, srcWidth, 3);
}

// Fixed reduction of three pixels to two, for samples interleaved spp at a time. Lines too short
// for a full group plus a tail return -1 with nothing written.
int Stage::CStretchFix2_3Data::stretch(unsigned char* dst, int32_t dstWidth, const unsigned char* src,
                                       int32_t srcWidth, int spp) {
    // One group is held back so that linearStretch can finish the line. For 300 source and 200
    // output pixels n is 99, leaving 3 source and 2 output pixels.
    const int32_t n = std::min(srcWidth / 3, dstWidth / 2) - 1;
    if (n <= 0 || dstWidth - 2 * n <= 1 || srcWidth - 3 * n <= 2)
        return -1;
    const unsigned char* t = twoThirdsTable();
    for (int32_t g = 0; g < n; ++g) {
        const unsigned char* s = src + int64_t(g) * 3 * spp;
        unsigned char* d = dst + int64_t(g) * 2 * spp;
        for (int c = 0; c < spp; ++c) {
            // Each output takes two thirds of its outer pixel and one third of the middle one: 30,
            // 60, 90 become 120 / 3 = 40 and 240 / 3 = 80.
            d[c] = t[s[c] * 256 + s[spp + c]];
            d[spp + c] = t[s[2 * spp + c] * 256 + s[spp + c]];
        }
    }
    // The tail absorbs widths that are not an exact 3 to 2, and makes the last output pixel equal
    // the last source pixel.
    return linearStretch(dst + int64_t(n) * 2 * spp, dstWidth - 2 * n, src + int64_t(n) * 3 * spp,
                         srcWidth - 3 * n, spp);
}

int Stage::CStretchFix2_3Data::StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src,
                                               int32_t srcWidth, const int32_t*) {
    return stretch(dst, dstWidth, src, srcWidth, 1);
}

int Stage::CStretchFix2_3RGBData::StretchDataProc(unsigned char* dst, int32_t dstWidth,
                                                  const unsigned char* src, int32_t srcWidth,
                                                  const int32_t*) {
    return stretch(dst, dstWidth, src, srcWidth, 3);
}

} // namespace Kdi::Rasto
