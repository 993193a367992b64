/*
 * Turns or flips a whole page. setInfo stores a checked angle; Rotate90x reduces it to less than
 * one full turn and picks the helper for it. Half turns of multi-sample pages in pixel order swap
 * pixels in place. The other turns and the flip build a second image and attach it to the page as
 * their last step, so a failure leaves the page as it was.
 */
#include "geometry/Rotate90x.h"

#include "frame/BitLines.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Kdi::Rasto {
namespace {

Kdi::tagIMAGEINFO& infoOf(CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

// The kernels read the page through the kernel-side record.
tagKDIIMAGEINFO kernelView(const Kdi::tagIMAGEINFO& i) {
    return {i.ulSize,     i.pImg, i.lXpos, i.lYpos,      i.lWidth,       i.lHeight,     i.lSync,
            i.tImageSize, i.lBps, i.lSpp,  i.ulRGBOrder, i.lXResolution, i.lYResolution};
}

// Makes an image; kIPDone, or the stage's code for a refused description or
// missing memory.
int make(CImg& out, int32_t width, int32_t height, int64_t sync, const Kdi::tagIMAGEINFO& like) {
    if (sync > INT32_MAX || !out.createImg(width, height, int32_t(sync), like.lBps, like.lSpp,
                                           like.ulRGBOrder, like.lXResolution, like.lYResolution))
        return kIPBadParameter;
    return out.isNull() ? kIPOutOfMemory : kIPDone;
}

// Square tiles keep both the reads and the writes of a quarter turn within
// the cache.
constexpr int64_t kTile = 64;

template <int n>
void turnTile(const unsigned char* src, int64_t srcSync, unsigned char* dst, int64_t dstSync, int64_t w,
              int64_t h, bool clockwise, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    // Destination line x holds source column x (clockwise: read bottom-up).
    for (int64_t x = x0; x < x1; ++x) {
        const int64_t dy = clockwise ? x : w - 1 - x;
        unsigned char* d = dst + dy * dstSync;
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t dx = clockwise ? h - 1 - y : y;
            const unsigned char* s = src + y * srcSync + x * n;
            for (int c = 0; c < n; ++c)
                d[dx * n + c] = s[c];
        }
    }
}

} // namespace

namespace quarter_turn {

void turnBytes(const unsigned char* src, int64_t srcSync, unsigned char* dst, int64_t dstSync, int64_t w,
               int64_t h, int bytesPerPixel, bool clockwise) {
    for (int64_t y0 = 0; y0 < h; y0 += kTile)
        for (int64_t x0 = 0; x0 < w; x0 += kTile) {
            const int64_t x1 = std::min(w, x0 + kTile), y1 = std::min(h, y0 + kTile);
            if (bytesPerPixel == 3)
                turnTile<3>(src, srcSync, dst, dstSync, w, h, clockwise, x0, x1, y0, y1);
            else
                turnTile<1>(src, srcSync, dst, dstSync, w, h, clockwise, x0, x1, y0, y1);
        }
}

} // namespace quarter_turn

namespace {

constexpr int32_t kFlipTopToBottom = -180;

int turnQuarter(CImg& page, bool clockwise) {
    const Kdi::tagIMAGEINFO& in = infoOf(page);
    const int64_t w = in.lWidth, h = in.lHeight;
    const bool bits = in.lBps == 1 && in.lSpp == 1;
    // Order 1 passes with a single sample, because one plane has the same layout either way.
    if (in.ulRGBOrder > 1 || (in.ulRGBOrder == 1 && in.lSpp != 1))
        return kIPNotSupported;
    if (!bits && !(in.lBps == 8 && (in.lSpp == 1 || in.lSpp == 3)))
        return kIPBadParameter;
    // An output line holds h pixels, rounded up to whole bytes without further padding: 10 lines
    // of 1-bit input give 2 bytes, 10 lines of 24-bit colour give 30.
    const int64_t sync = (h * in.lBps * in.lSpp + 7) / 8;
    CImg out;
    int r = make(out, int32_t(h), int32_t(w), sync, in);
    if (r != kIPDone)
        return r;
    Kdi::tagIMAGEINFO& o = infoOf(out);
    // A turned page is as many dots per inch across as it was down.
    o.lXResolution = in.lYResolution;
    o.lYResolution = in.lXResolution;
    if (bits) {
        // The transpose works in blocks of 8 lines: room for the width rounded up.
        const int64_t rows = (w + 7) / 8 * 8;
        std::unique_ptr<unsigned char[]> t(new (std::nothrow) unsigned char[size_t(rows * sync)]());
        if (!t)
            return kIPOutOfMemory;
        const tagKDIIMAGEINFO src = kernelView(in);
        tagKDIIMAGEINFO dst = kernelView(o);
        dst.pImg = t.get();
        kdi_bits::transposeBits(src, dst);
        if (clockwise) {
            // Transpose then mirror is a clockwise turn.
            kdi_bits::mirrorBitLines(t.get(), sync, w, h);
            std::memcpy(o.pImg, t.get(), size_t(w * sync));
        } else {
            // Transpose with the lines in reverse order is a counter-clockwise turn.
            for (int64_t y = 0; y < w; ++y)
                std::memcpy(o.pImg + y * sync, t.get() + (w - 1 - y) * sync, size_t(sync));
        }
    } else {
        quarter_turn::turnBytes(in.pImg, in.lSync, o.pImg, o.lSync, w, h, int(in.lSpp), clockwise);
    }
    // The old pixels are read through in up to this point, so the new image may replace them only
    // now.
    page.attachImg(out);
    return kIPDone;
}

// Whole pixels change places, so the samples inside each keep their order. With w = 5 the pairs
// are 0 and 4, 1 and 3, and pixel 2 stays.
void reversePixels(unsigned char* line, int64_t w, int n) {
    for (int64_t a = 0, b = w - 1; a < b; ++a, --b)
        for (int c = 0; c < n; ++c)
            std::swap(line[a * n + c], line[b * n + c]);
}

int rotate180Color(CImg& page) {
    Kdi::tagIMAGEINFO& in = infoOf(page);
    const int64_t w = in.lWidth, h = in.lHeight;
    if (in.lBps != 8)
        return kIPBadParameter;
    if (in.ulRGBOrder == 1) {
        CImg out;
        const int r = make(out, in.lWidth, in.lHeight, in.lSync, in);
        if (r != kIPDone)
            return r;
        const int64_t planes = in.lSpp, stride = planes * in.lSync;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t p = 0; p < planes; ++p) {
                unsigned char* d = infoOf(out).pImg + (h - 1 - y) * stride + p * in.lSync;
                const unsigned char* s = in.pImg + y * stride + p * in.lSync;
                for (int64_t x = 0; x < w; ++x)
                    d[w - 1 - x] = s[x];
            }
        page.attachImg(out);
        return kIPDone;
    }
    // Pixel order: in place, row y against row h - 1 - y.
    const int n = int(in.lSpp);
    // Each swap settles two pixels at once, so the loop has to stop before the rows meet: a row
    // paired with itself would have its pixels swapped twice and end unchanged.
    for (int64_t a = 0, b = h - 1; a < b; ++a, --b) {
        unsigned char* top = in.pImg + a * in.lSync;
        unsigned char* bottom = in.pImg + b * in.lSync;
        for (int64_t x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                std::swap(top[x * n + c], bottom[(w - 1 - x) * n + c]);
    }
    if (h % 2 == 1)
        reversePixels(in.pImg + (h / 2) * in.lSync, w, n);
    return kIPDone;
}

int rotate180(CImg& page) {
    const Kdi::tagIMAGEINFO& in = infoOf(page);
    if (in.lSpp != 1)
        return rotate180Color(page);
    const int64_t w = in.lWidth, h = in.lHeight;
    if (in.lBps != 1 && in.lBps != 8)
        return kIPBadParameter;
    CImg out;
    const int r = make(out, in.lWidth, in.lHeight, in.lSync, in);
    if (r != kIPDone)
        return r;
    Kdi::tagIMAGEINFO& o = infoOf(out);
    if (in.lBps == 1) {
        // A half turn is the lines in reverse order plus a mirror of each line. The mirror is
        // given the width in pixels because a line may end inside a byte.
        const int64_t bytes = (w + 7) / 8;
        for (int64_t y = 0; y < h; ++y)
            std::memcpy(o.pImg + (h - 1 - y) * o.lSync, in.pImg + y * in.lSync, size_t(bytes));
        kdi_bits::mirrorBitLines(o.pImg, o.lSync, h, w);
    } else {
        for (int64_t y = 0; y < h; ++y) {
            unsigned char* d = o.pImg + (h - 1 - y) * o.lSync;
            const unsigned char* s = in.pImg + y * in.lSync;
            for (int64_t x = 0; x < w; ++x)
                d[w - 1 - x] = s[x];
        }
    }
    page.attachImg(out);
    return kIPDone;
}

int flipTopToBottom(CImg& page) {
    const Kdi::tagIMAGEINFO& in = infoOf(page);
    if (in.lBps == 1 || (in.lSpp == 3 && in.ulRGBOrder == 1))
        return kIPNotSupported;
    if (in.ulRGBOrder > 1)
        return kIPBadParameter;
    CImg out;
    const int r = make(out, in.lWidth, in.lHeight, in.lSync, in);
    if (r != kIPDone)
        return r;
    for (int64_t y = 0; y < in.lHeight; ++y)
        std::memcpy(infoOf(out).pImg + (in.lHeight - 1 - y) * int64_t(in.lSync),
                    in.pImg + y * int64_t(in.lSync), size_t(in.lSync));
    page.attachImg(out);
    return kIPDone;
}

} // namespace

// A refused record leaves the former angle in force. Negative multiples of 90 are accepted here;
// Rotate90x decides which of them it can do.
int CRotate90x::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagROTATE90XINFO*>(info);
    if (record == nullptr || record->ulSize != kRotate90xInfoSize || record->lDegree % 90 != 0)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CRotate90x::Rotate90x(CImg& page) {
    // The remainder keeps the sign of the angle, which is what separates the flip from the half
    // turn: 450 becomes 90 and 540 becomes 180, but -540 becomes -180.
    const int32_t a = m_info.lDegree % 360;
    if (a == 0)
        return kIPDone;
    if (a == -90 || a == -270)
        return kIPNotSupported;
    // The angle is checked first, so a negative quarter turn is refused even for a null page,
    // while other angles let a null page through as done.
    if (page.isNull())
        return kIPDone;
    try {
        switch (a) {
        case 90:
            return turnQuarter(page, true);
        case 270:
            return turnQuarter(page, false);
        case 180:
            return rotate180(page);
        case kFlipTopToBottom:
            return flipTopToBottom(page);
        default:
            return kIPBadParameter;
        }
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

} // namespace Kdi::Rasto
