#include "analysis/KdiIp/AnalysisPage.h"

#include "analysis/KdiIp/ExtractRGBElementFromColor.h"
#include "filters/KdiIp/BinalizeHandle.h"
#include "filters/KdiIp/cbfunc_blockinfo.h"
#include "frame/CpuFeatures.h"
#include "frame/LastError.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Kdi::Rasto::Analysis {
namespace {

// Bits of a 64-bit word in parallel, for processors without a bit count.
int64_t countWords(const uint8_t* bytes, int64_t n) {
    int64_t total = 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        x = x - ((x >> 1) & 0x5555555555555555u);
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        total += int64_t((x * 0x0101010101010101u) >> 56);
    }
    for (; i < n; ++i)
        total += std::popcount(unsigned(bytes[i]));
    return total;
}

__attribute__((target("popcnt"))) int64_t countWordsPopcnt(const uint8_t* bytes, int64_t n) {
    int64_t total = 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        total += __builtin_popcountll(x);
    }
    for (; i < n; ++i)
        total += __builtin_popcount(bytes[i]);
    return total;
}

} // namespace

int64_t countSetBits(const uint8_t* bytes, int64_t n) {
    return UseCpuFeature(CpuFeature::Popcnt) ? countWordsPopcnt(bytes, n) : countWords(bytes, n);
}

namespace {

// Binarises src into dst (both from their first line); true when the
// binariser failed or told of a failure.
bool binariseInto(tagKDIIMAGEINFO& dst, tagKDIIMAGEINFO src, int32_t kind, int32_t slice1, int32_t slice2) {
    src.lXpos = src.lYpos = 0;
    tagBINFUNCINFO request{kBinFuncInfoSize, kind, slice1, slice2, 0, nullptr};
    const int result = BinalizeRectEx(&dst, &src, &request);
    ReleaseBinalizeHandle(&request);
    return result != 0 || IpGetLastError() != 0;
}

// Lines from `top` on of an image, as an image of their own.
tagKDIIMAGEINFO linesFrom(const tagKDIIMAGEINFO& image, int32_t top, int32_t lines) {
    tagKDIIMAGEINFO view = image;
    view.pImg = image.pImg + int64_t(top) * image.lSync;
    view.lHeight = lines;
    view.tImageSize = uint32_t(int64_t(lines) * image.lSync);
    return view;
}

// Block rows of the edge binariser taken at once from a colour plane.
constexpr int32_t kBandBlockRows = 16;

} // namespace

bool binarisePage(BitImage& out, const tagKDIIMAGEINFO& page, int32_t kind, int32_t slice1, int32_t slice2,
                  bool* failed) {
    if (!out.create(page.lWidth, page.lHeight, page.lXResolution, page.lYResolution))
        return false;
    const bool bad = binariseInto(*out.info(), page, kind, slice1, slice2);
    if (failed != nullptr)
        *failed = bad;
    return true;
}

bool binarisePlane(BitImage& out, const tagKDIIMAGEINFO& page, int plane, int32_t kind, int32_t slice1,
                   int32_t slice2, bool* failed) {
    const int64_t sync = alignedLineBytes(page.lWidth, 8);
    tagKDIIMAGEINFO gray{52, nullptr, 0, 0, page.lWidth,       page.lHeight,     int32_t(sync),
                         0,  8,       1, 0, page.lXResolution, page.lYResolution};
    const int32_t rows = BinBlock::BlockCount(page.lHeight);
    if (kind != kBinExtractEdge || rows == 0) {
        // Every byte of the plane is written by the extraction, so it is not
        // cleared first.
        const size_t size = size_t(sync * page.lHeight);
        const std::unique_ptr<uint8_t[]> whole(new (std::nothrow) uint8_t[size]);
        if (whole == nullptr)
            return false;
        gray.pImg = whole.get();
        gray.tImageSize = uint32_t(size);
        CExtractRGBElementFromColor::Rect(&gray, &page, plane);
        return binarisePage(out, gray, kind, slice1, slice2, failed);
    }
    // The edge binariser marks the 4 by 4 pixels at 4bx, 4by from the 8 by 8
    // block there alone: n block rows from line 4by take the plane's lines
    // 4by to 4by + 4n + 3 and mark bits lines 4by to 4by + 4n - 1. So the
    // plane is copied out a band at a time into a buffer that stays in cache.
    if (!out.create(page.lWidth, page.lHeight, page.lXResolution, page.lYResolution))
        return false;
    std::vector<uint8_t> band;
    if (!tryAssign(band, size_t(sync * (BinBlock::kGrid * kBandBlockRows + BinBlock::kGrid))))
        return false;
    gray.pImg = band.data();
    bool bad = false;
    for (int32_t by = 0; by < rows && !bad; by += kBandBlockRows) {
        const int32_t top = by * BinBlock::kGrid;
        const int32_t lines = BinBlock::kGrid * std::min(kBandBlockRows, rows - by) + BinBlock::kGrid;
        tagKDIIMAGEINFO part = linesFrom(gray, 0, lines);
        const tagKDIIMAGEINFO from = linesFrom(page, top, lines);
        CExtractRGBElementFromColor::Rect(&part, &from, plane);
        tagKDIIMAGEINFO into = linesFrom(*out.info(), top, page.lHeight - top);
        bad = binariseInto(into, part, kind, slice1, slice2);
    }
    if (failed != nullptr)
        *failed = bad;
    return true;
}

} // namespace Kdi::Rasto::Analysis
