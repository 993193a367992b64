/*
 * Measures the slant of a page's lines by projection: black pixels are counted along parallel
 * sloped lines, and the slope whose neighbouring counts differ most sharply gives the angle.
 * DetectTextSlant drives the work: an image of another depth goes through binarize, which first
 * turns three-sample pixels to gray with CGFunc, and a fine image may then be halved.
 * GetMaxAccuracy tries the slopes on the result and again on a copy turned by 90 degrees, both
 * passes competing in one ACCURACYINFO record. Temporary pixels belong to OwnedImage objects,
 * which must outlast the pointers taken from them.
 */
#include "geometry/KdiIp/DetectTextSlant.h"
#include "frame/AnswerCode.h"

#include "filters/KdiIp/BinalizeHandle.h"
#include "frame/LastError.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Set bits of each byte value.
struct PixelCountTable {
    uint32_t count[256];
    constexpr PixelCountTable() : count{} {
        for (int b = 0; b < 256; ++b)
            count[b] = uint32_t(std::popcount(unsigned(b)));
    }
};
constexpr PixelCountTable pixelcounttable;

// Bits 7, 5, 3 and 1 of a byte as a 4-bit value, first pixel of each pair first.
struct HalveTable {
    unsigned char v[256];
    // Bit 7 moves to bit 3, 5 to 2, 3 to 1 and 1 to 0. So 0xAA gives 15, while 0x55, which has
    // only dropped pixels set, gives 0.
    constexpr HalveTable() : v{} {
        for (int b = 0; b < 256; ++b)
            v[b] =
                static_cast<unsigned char>(((b >> 4) & 8) | ((b >> 3) & 4) | ((b >> 2) & 2) | ((b >> 1) & 1));
    }
};
constexpr HalveTable kHalveTable;

// An image with its own pixels.
struct OwnedImage {
    tagKDIIMAGEINFO info{};
    std::unique_ptr<unsigned char[]> pixels;

    // Resolutions come from shape; the pixels start as zero. False means that memory was short.
    bool make(const tagKDIIMAGEINFO& shape, int32_t width, int32_t height, int32_t sync, int32_t bps) {
        info = shape;
        info.lXpos = 0;
        info.lYpos = 0;
        info.lWidth = width;
        info.lHeight = height;
        info.lSync = sync;
        info.lBps = bps;
        info.lSpp = 1;
        info.ulRGBOrder = 0;
        const size_t size = size_t(sync) * size_t(height);
        info.tImageSize = uint32_t(size);
        // At least one byte is allocated, so an image halved to zero width still has a non-null
        // pImg.
        pixels.reset(new (std::nothrow) unsigned char[std::max<size_t>(size, 1)]());
        info.pImg = pixels.get();
        return pixels != nullptr;
    }
};

} // namespace

// --- gray conversion -----------------------------------------------------------

CGFunc::CGFunc() {
    // Each product is rounded by itself, so white becomes 74 + 150 + 29 = 253. That is the highest
    // sum, so the additions in Line fit a byte.
    static constexpr double kWeights[3] = {0.29, 0.587, 0.114};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            m_weight[c][v] = static_cast<unsigned char>(std::lround(kWeights[c] * v));
}

// Only pointers are kept: both descriptions, their pixels and info must live until the last line
// is converted. Line and the plain Rect depend on this call.
int CGFunc::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagTOGRAYFUNCINFO* info) {
    m_dst = dst;
    m_src = src;
    m_info = info;
    m_dstLine = dst->pImg;
    m_srcLine = src->pImg;
    return 0;
}

// Converts one line and steps both line pointers, so lines come strictly in order. A depth that no
// branch handles leaves the destination line as it was but still moves on.
void CGFunc::Line() {
    const int32_t width = m_src->lWidth;
    const int32_t bits = m_src->lBps * m_src->lSpp;
    unsigned char* d = m_dstLine;
    const unsigned char* s = m_srcLine;
    if (bits == 1) {
        static constexpr unsigned char kMask[8] = {128, 64, 32, 16, 8, 4, 2, 1};
        for (int32_t x = 0; x < width; ++x)
            d[x] = (s[x / 8] & kMask[x % 8]) ? 0 : 255;
    } else if (bits == 8) {
        std::memcpy(d, s, size_t(width));
    } else if (bits == 24 && m_src->ulRGBOrder == 0) {
        for (int32_t x = 0; x < width; ++x, s += 3)
            d[x] = static_cast<unsigned char>(m_weight[0][s[0]] + m_weight[1][s[1]] + m_weight[2][s[2]]);
    } else if (bits == 24 && m_src->ulRGBOrder == 1) {
        const unsigned char* g = s + m_src->lSync;
        const unsigned char* b = g + m_src->lSync;
        for (int32_t x = 0; x < width; ++x)
            d[x] = static_cast<unsigned char>(m_weight[0][s[x]] + m_weight[1][g[x]] + m_weight[2][b[x]]);
    }
    m_dstLine += m_dst->lSync;
    // A planar line covers three runs of lSync bytes; a step of one run would take this line's
    // second plane for the next line.
    const int64_t planes = (m_src->lSpp == 3 && m_src->ulRGBOrder == 1) ? 3 : 1;
    m_srcLine += planes * m_src->lSync;
}

void CGFunc::Rect() {
    // Added, not assigned, so one record can total the lines of several calls.
    m_info->ulLineCount += uint32_t(m_src->lHeight);
    for (int32_t y = 0; y < m_src->lHeight; ++y)
        Line();
}

int CGFunc::Rect(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagTOGRAYFUNCINFO* info) {
    Start(dst, src, info);
    Rect();
    return 0;
}

namespace {
CGFunc cGFunc;
}

// A null image or a record shorter than 8 bytes converts nothing, and the answer is 0 then too.
int ToGrayRect(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagTOGRAYFUNCINFO* info) {
    IpSetLastError(0);
    if (info != nullptr && info->ulSize >= 8 && dst != nullptr && src != nullptr)
        cGFunc.Rect(dst, src, info);
    return 0;
}

// --- profiles ------------------------------------------------------------------

namespace text_slant {

unsigned char HalveLineTable(unsigned char b) {
    return kHalveTable.v[b];
}

namespace {

// width is the destination's: two source bytes fill one destination byte, the first one its high
// four bits.
void halveLine(unsigned char* dst, const unsigned char* src, int32_t width) {
    const int32_t whole = width / 8;
    for (int32_t k = 0; k < whole; ++k)
        dst[k] = static_cast<unsigned char>((kHalveTable.v[src[2 * k]] << 4) | kHalveTable.v[src[2 * k + 1]]);
    if (width % 8)
        dst[whole] = static_cast<unsigned char>(kHalveTable.v[src[2 * whole]] << 4);
}

// Black pixels along a line that moves one row (down for s = 1, up for
// s = -1) per d pixels, byte by byte; the trailing partial byte is not counted.
template <int s> uint32_t CountBlackPixels(const tagKDIIMAGEINFO& image, int32_t row, int32_t d) {
    const int32_t bytes = image.lWidth / 8;
    const unsigned char* p = image.pImg + int64_t(row) * image.lSync;
    uint32_t count = 0;
    int64_t pos = 0;
    // Rows change only at byte borders, and the remainder in pos carries over to keep the average
    // slope exact. With d = 19, pos runs 8, 16, 24, steps one row and keeps 5, then runs 13, 21,
    // steps again and keeps 2. A d below 8 would fall behind, as a byte allows one step. With
    // kHorizontalSlope pos stays below d and the row does not change.
    for (int32_t b = 0; b < bytes; ++b) {
        count += pixelcounttable.count[p[b]];
        pos += 8;
        if (pos >= d) {
            p += s * int64_t(image.lSync);
            pos -= d;
        }
    }
    return count;
}

} // namespace

int HalveResolution(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) {
    if (src->lBps * src->lSpp != 1)
        return -1;
    for (int32_t i = 0; i < dst->lHeight; ++i)
        halveLine(dst->pImg + int64_t(i) * dst->lSync, src->pImg + int64_t(2 * i) * src->lSync, dst->lWidth);
    return 0;
}

template <int s> double GetAccuracy(const tagKDIIMAGEINFO& image, int32_t d) {
    const int32_t H = image.lHeight;
    // A line crosses k rows, so only N start rows keep it inside the image. At 1000 by 100 pixels
    // and d = 19, k is 52 and N is 48: descending lines start at rows 0 to 47 and reach row 99 at
    // most, ascending ones start at rows 52 to 99.
    const int32_t k = image.lWidth / d;
    const int32_t N = H - k;
    // No start row keeps the line inside, and 0.0 cannot beat the running best.
    if (s == 1 ? N < 1 : k >= H)
        return 0.0;
    const int32_t first = s == 1 ? 0 : k;
    std::vector<uint32_t> diffs;
    diffs.reserve(size_t(N));
    uint64_t sum = 0;
    uint32_t previous = CountBlackPixels<s>(image, first, d);
    for (int32_t i = 1; i < N; ++i) {
        const uint32_t c = CountBlackPixels<s>(image, first + i, d);
        // The counts are unsigned, so the smaller is taken from the larger to avoid wrapping.
        const uint32_t diff = c > previous ? c - previous : previous - c;
        diffs.push_back(diff);
        sum += diff;
        previous = c;
    }
    // Averaging only the differences that reach the mean favours sharp edges between text and
    // gaps. Counts 0, 10, 10, 0 differ by 10, 0, 10; the mean is 20 / 4 = 5 and the accuracy 20 /
    // 2 = 10.
    const double mean = double(sum) / N;
    uint64_t big = 0, bigCount = 0;
    for (const uint32_t diff : diffs)
        if (diff >= mean) {
            big += diff;
            ++bigCount;
        }
    // No differences at all (one line) gives 0/0: not a number, which
    // never wins but still counts as content.
    return double(big) / double(bigCount);
}

// The template's body is in this source only, so other sources can link just the two directions
// instantiated here.
template double GetAccuracy<1>(const tagKDIIMAGEINFO&, int32_t);
template double GetAccuracy<-1>(const tagKDIIMAGEINFO&, int32_t);

// best is raised, not reset, so a second call competes with the first. The strict comparisons keep
// the earlier slope on a tie, which favours the horizontal.
bool GetMaxAccuracy(const tagKDIIMAGEINFO& image, ACCURACYINFO& best) {
    const double a = GetAccuracy<1>(image, kHorizontalSlope);
    if (a > best.accuracy)
        best = {a, kHorizontalSlope};
    // Zero means that no row's count differs from the next, as on a blank or an evenly black
    // image; the sloped candidates are then skipped.
    if (a == 0.0)
        return true;
    for (const int32_t d : dx_table) {
        const double a1 = GetAccuracy<1>(image, d);
        if (a1 > best.accuracy)
            best = {a1, d};
        // Ascending slopes are stored as negative denominators, which gives the final angle its
        // sign.
        const double a2 = GetAccuracy<-1>(image, d);
        if (a2 > best.accuracy)
            best = {a2, -d};
    }
    return false;
}

} // namespace text_slant

namespace {

int binarize(OwnedImage& dst, tagKDIIMAGEINFO* page, tagBINFUNCINFO* request) {
    // The binariser starts at the record's line position: the whole image is measured.
    tagKDIIMAGEINFO whole = *page;
    whole.lXpos = 0;
    whole.lYpos = 0;
    tagKDIIMAGEINFO* src = &whole;
    // Declared at function level because from may point into it until the binariser is done.
    OwnedImage gray;
    tagKDIIMAGEINFO* from = src;
    if (src->lSpp == 3) {
        if (!gray.make(*src, src->lWidth, src->lHeight, src->lWidth, 8))
            return kTextSlantNoMemory;
        tagTOGRAYFUNCINFO toGray{8, 0};
        ToGrayRect(&gray.info, src, &toGray);
        from = &gray.info;
    }
    if (!dst.make(*src, src->lWidth, src->lHeight, (src->lWidth + 7) / 8, 1))
        return kTextSlantNoMemory;
    // The result is held back so that the handle is released after a failure as well.
    const int r = BinalizeRectEx(&dst.info, from, request);
    ReleaseBinalizeHandle(request);
    return r;
}

} // namespace

extern "C" int DetectTextSlant(tagKDIIMAGEINFO* image, tagDETECTTEXTSLANTINFO* info) {
    // Of the codes handed to the second function, a shortage of memory becomes 8 and every other
    // one 87.
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            using namespace text_slant;
            if (info == nullptr || info->ulSize < kDetectTextSlantInfoSize || image == nullptr ||
                image->pImg == nullptr || image->lWidth <= 0 || image->lHeight <= 0)
                return kTextSlantBadParameter;
            try {
                // Both outlive the branches below, since measured may end up pointing into either.
                OwnedImage bits, half;
                tagKDIIMAGEINFO* measured = image;
                if (!(image->lBps == 1 && image->lSpp == 1)) {
                    if (info->pBinFuncInfo == nullptr)
                        return kTextSlantBadParameter;
                    const int r = binarize(bits, image, info->pBinFuncInfo);
                    if (r != 0)
                        return r;
                    measured = &bits.info;
                }
                const int32_t T = info->lHalfResolution;
                // With a setting of 150, 300 dpi is halved to 150, 299 stays as it is and 1200
                // becomes 600, not less.
                if (T != 0 && measured->lXResolution >= 2 * int64_t(T)) {
                    const int32_t w = measured->lWidth / 2;
                    // Lack of memory is no error here: the measurement goes on at full resolution.
                    if (half.make(*measured, w, measured->lHeight / 2, (w + 7) / 8, 1)) {
                        half.info.lXResolution = measured->lXResolution / 2;
                        half.info.lYResolution = measured->lYResolution / 2;
                        HalveResolution(&half.info, measured);
                        measured = &half.info;
                    }
                }
                ACCURACYINFO best;
                const bool empty = GetMaxAccuracy(*measured, best);
                if (!empty) {
                    // A slanted page leans its upright lines by the same angle as its level ones,
                    // so slopes found on the turned copy compare directly with the first pass. If
                    // turning fails, the first pass decides alone.
                    CImageInfoPtr turned;
                    if (turned.SetExternalImage(*measured) && turned.Rotate90R())
                        GetMaxAccuracy(*turned->Info(), best);
                }
                // Slope 57 gives atan(1 / 57), about 0.0175 radians or 1 degree; the steepest, 19,
                // gives about 3 degrees. dAngle is written only on success.
                info->dAngle =
                    (best.slope == kHorizontalSlope || best.slope == 0) ? 0.0 : std::atan(1.0 / best.slope);
                return 0;
            } catch (const std::bad_alloc&) {
                return kTextSlantNoMemory;
            } catch (int) {
                return kTextSlantNoMemory;
            }
        },
        [](int code) { return code == kKdiNotEnoughMemory ? kTextSlantNoMemory : kTextSlantBadParameter; });
}
