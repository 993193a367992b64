#include "filters/KdiIp/cbfunc_double.h"

#include "frame/LastError.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Source lines held at once: the line before, the line, and two after.
constexpr int32_t kRing = 4;
// Every interpolated value compared with the slice lies between -128 and 383,
// so holding the caller's slice within this bound changes no comparison and
// keeps 64 times the slice in range.
constexpr int32_t kSliceBound = 1024;

// Bit of destination pixel p within its byte.
inline uint8_t Bit(int32_t p) {
    return static_cast<uint8_t>(0x80u >> (p & 7));
}

// One doubled destination line: pixel 2x black when even(x), 2x + 1 when
// odd(x). Groups of four source pixels are written as whole bytes; the black
// bits of the last w % 4 pixels are ORed into their byte.
template <class Even, class Odd> void WriteDoubledLine(uint8_t* dst, int32_t w, Even even, Odd odd) {
    int32_t x = 0;
    for (int32_t i = 0; i < w / 4; ++i) {
        uint8_t b = 0;
        for (int32_t k = 0; k < 4; ++k, ++x) {
            if (even(x))
                b |= Bit(2 * k);
            if (odd(x))
                b |= Bit(2 * k + 1);
        }
        dst[i] = b;
    }
    for (; x < w; ++x) {
        if (even(x))
            dst[x / 4] |= Bit(2 * x);
        if (odd(x))
            dst[x / 4] |= Bit(2 * x + 1);
    }
}

// The gray values of the lines y - 1 to y + 2 (null where the band has none).
using Rows = std::array<const int32_t*, 4>;

// Source lines and their half-pixel lines of one band, computed in order and
// kept for the last kRing lines.
class DoubledRows {
public:
    using HalfLine = CBFuncDouble::HalfLine;

    // False when the work area cannot be had.
    bool Init(int32_t w, HalfLine half) {
        try {
            m_s.assign(static_cast<size_t>(w) * kRing, 0);
            m_h.assign(static_cast<size_t>(w) * kRing, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_w = w;
        m_half = half;
        return true;
    }
    void Load(int32_t i, const uint8_t* src) {
        int32_t* s = Row(m_s, i);
        std::copy(src, src + m_w, s);
        m_half(Row(m_h, i), src, m_w);
    }
    // Lines y - 1 to y + 2 of the band of h lines.
    Rows Gray(int32_t y, int32_t h) { return Around(m_s, y, h); }
    Rows Half(int32_t y, int32_t h) { return Around(m_h, y, h); }

private:
    int32_t* Row(std::vector<int32_t>& v, int32_t i) {
        return v.data() + static_cast<size_t>(i % kRing) * static_cast<size_t>(m_w);
    }
    Rows Around(std::vector<int32_t>& v, int32_t y, int32_t h) {
        Rows r{};
        for (int32_t k = 0; k < kRing; ++k) {
            const int32_t line = y - 1 + k;
            r[static_cast<size_t>(k)] = line >= 0 && line < h ? Row(v, line) : nullptr;
        }
        return r;
    }

    std::vector<int32_t> m_s, m_h;
    int32_t m_w = 0;
    HalfLine m_half = nullptr;
};

void LinearHalfLine(int32_t* h, const uint8_t* s, int32_t w) {
    for (int32_t x = 0; x + 1 < w; ++x)
        h[x] = (s[x] + s[x + 1]) / 2;
    h[w - 1] = std::clamp((3 * s[w - 1] - s[w - 2]) / 2, 0, 255);
}

// Both destination lines of every source line of the band; oddRule(rows, x)
// decides a pixel of line 2y + 1 from the column x of the lines around y.
template <class OddRule>
void DoubleBand(uint8_t* dst, int32_t dstSync, const uint8_t* src, int32_t srcStep, int32_t w, int32_t h,
                int32_t slice, DoubledRows& rows, OddRule oddRule) {
    int32_t loaded = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (; loaded < h && loaded <= y + 2; ++loaded)
            rows.Load(loaded, src + static_cast<ptrdiff_t>(loaded) * srcStep);
        const Rows s = rows.Gray(y, h);
        const Rows hp = rows.Half(y, h);
        uint8_t* even = dst + static_cast<ptrdiff_t>(2 * y) * dstSync;
        WriteDoubledLine(
            even, w, [&](int32_t x) { return s[1][x] < slice; }, [&](int32_t x) { return hp[1][x] < slice; });
        WriteDoubledLine(
            even + dstSync, w, [&](int32_t x) { return oddRule(y, s, x); },
            [&](int32_t x) { return oddRule(y, hp, x); });
    }
}

} // namespace

int CBFuncDouble::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    if (dst == nullptr || src == nullptr || src->lBps != 8 || src->lSpp != 1 || dst->lBps != 1 ||
        dst->lSpp != 1 || int64_t{dst->lWidth} < 2 * int64_t{src->lWidth} ||
        int64_t{dst->lHeight} < 2 * int64_t{src->lHeight}) {
        IpSetLastError(kBinErrUnsupported);
        return 0;
    }
    return CBFunc::Start(dst, src, info);
}

void CBFuncDouble::Line() {
    const int32_t w = m_width;
    const int32_t whole = w / 4;
    const int32_t restBits = 2 * (w % 4);
    const uint8_t keep = static_cast<uint8_t>(0xFFu >> restBits);
    uint8_t* next = m_dstLine + m_dstSync;
    std::memset(m_dstLine, 0, static_cast<size_t>(whole));
    if (restBits != 0)
        m_dstLine[whole] &= keep;
    for (int32_t x = 0; x < w; ++x)
        if (m_srcLine[x] < m_curSlice)
            m_dstLine[x / 4] |= static_cast<uint8_t>(Bit(2 * x) | Bit(2 * x + 1));
    std::memcpy(next, m_dstLine, static_cast<size_t>(whole));
    if (restBits != 0)
        next[whole] = static_cast<uint8_t>((next[whole] & keep) | (m_dstLine[whole] & ~keep));
    m_dstLine += m_dstSync;
    NextLine();
}

template <class OddRule> void CBFuncDouble::InterpolateBand(int32_t minSize, HalfLine half, OddRule oddRule) {
    const int32_t w = m_width;
    const int32_t h = m_linesLeft;
    if (h < minSize || w < minSize) {
        IpSetLastError(kBinErrShortBand);
        return;
    }
    DoubledRows rows;
    if (!rows.Init(w, half)) {
        IpSetLastError(kBinErrNoWorkArea);
        return;
    }
    const int32_t s = std::clamp(m_curSlice, -kSliceBound, kSliceBound);
    DoubleBand(m_dstLine, m_dstSync, m_srcLine, m_srcStep, w, h, s, rows,
               [&](int32_t y, const Rows& r, int32_t x) { return oddRule(y, h, s, r, x); });
    m_dstLine += static_cast<ptrdiff_t>(2 * h) * m_dstSync;
    m_srcLine += static_cast<ptrdiff_t>(h) * m_srcStep;
    m_lineCount += h;
    m_linesLeft = 0;
}

void CBFuncDouble_Linear::Rect() {
    InterpolateBand(2, LinearHalfLine, [](int32_t y, int32_t h, int32_t s, const Rows& r, int32_t x) {
        if (y + 1 < h)
            return (r[1][x] + r[2][x]) / 2 < s;
        // The last line has no next line: extrapolate, unclamped.
        return (3 * r[1][x] - r[0][x]) / 2 < s;
    });
}

void BinFunc_Cubic_Function::ChargeOneLine(int32_t* h, const uint8_t* s, int32_t w) {
    h[0] = (s[0] + s[1]) / 2;
    for (int32_t x = 1; x <= w - 3; ++x) {
        // Cubic convolution at half a pixel: weights -1/8, 5/8, 5/8, -1/8 in 1/64.
        const int32_t v = -8 * (s[x - 1] + s[x + 2]) + 40 * (s[x] + s[x + 1]);
        h[x] = v < 64 ? 0 : std::min(v >> 6, 255);
    }
    h[w - 2] = (s[w - 2] + s[w - 1]) / 2;
    h[w - 1] = std::clamp((3 * s[w - 1] - s[w - 2]) / 2, 0, 255);
}

void CBFuncDouble_Cubic::Rect() {
    InterpolateBand(4, BinFunc_Cubic_Function::ChargeOneLine,
                    [](int32_t y, int32_t h, int32_t s, const Rows& r, int32_t x) {
                        if (y == h - 1)
                            return 3 * r[1][x] - r[0][x] < 2 * s;
                        if (y == 0 || y == h - 2)
                            return r[1][x] + r[2][x] < 2 * s;
                        return -8 * (r[0][x] + r[3][x]) + 40 * (r[1][x] + r[2][x]) < 64 * s;
                    });
}
