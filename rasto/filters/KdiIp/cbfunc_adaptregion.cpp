/*
 * Turns an 8-bit gray page into bits by giving each block a code and cutting every pixel against a
 * slice that suits its surroundings. AdaptRegionBin runs the steps in a fixed order on one Blocks
 * record: the block measures set code and edgeSlice, the clean-up passes rewrite code in place,
 * and MixtureSrc turns the final codes into one slice per block and a page of mixed source and
 * smoothed pixels. Binalise then spreads the block slices over the pixels. Block (bx, by) begins
 * at pixel (bx * kGrid, by * kGrid).
 */
#include "filters/KdiIp/cbfunc_adaptregion.h"

#include "filters/KdiIp/BinSimd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace AdaptRegion {

namespace {

using BinBlock::kGrid;

// Run lengths the class filter removes, shortest first.
constexpr int32_t kMaxRun = 4;
// Slice of the plain cut of a page smaller than one block.
constexpr int32_t kSmallPageSlice = 128;

// E and F follow the caller's slices and can lie outside a byte; a plain cast would turn 300 into
// 44, while this gives 255.
uint8_t ToSlice(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

struct Run {
    int32_t len;
    uint8_t value;
};

// The runs of a line of classes.
void CollectRuns(const uint8_t* v, int32_t n, std::vector<Run>& runs) {
    runs.clear();
    for (int32_t i = 0; i < n;) {
        const uint8_t value = v[i];
        // The product repeats the class in all eight bytes, so one 64-bit compare tests eight
        // classes; memcpy allows any alignment of v + j.
        const uint64_t same = 0x0101010101010101ull * value;
        int32_t j = i + 1;
        // Long runs are the rule: step over eight equal classes at a time.
        for (uint64_t word; j + 8 <= n; j += 8) {
            std::memcpy(&word, v + j, 8);
            if (word != same)
                break;
        }
        while (j < n && v[j] == value)
            ++j;
        runs.push_back({j - i, value});
        i = j;
    }
}

// One step of the run filter: the runs of value no longer than limit flip,
// except the first and the last; neighbours of a flipped run merge with it.
bool FlipShortRuns(std::vector<Run>& runs, uint8_t value, int32_t limit) {
    const size_t n = runs.size();
    size_t out = 0;
    bool flipped = false;
    // The list is packed in place: out never passes k and r is a copy, so no run is overwritten
    // before it is read. With value 1 and limit 1, three 0s, one 1, two 0s and four 1s become six
    // 0s and four 1s.
    for (size_t k = 0; k < n; ++k) {
        Run r = runs[k];
        if (k > 0 && k + 1 < n && r.value == value && r.len <= limit) {
            // XOR swaps the class, which works because the classes are 0 and 1.
            r.value = static_cast<uint8_t>(value ^ 1);
            flipped = true;
        }
        if (out > 0 && runs[out - 1].value == r.value)
            runs[out - 1].len += r.len;
        else
            runs[out++] = r;
    }
    runs.resize(out);
    return flipped;
}

// Scratch of the run filter, kept over the lines of a page.
class RunFilter {
public:
    void Filter(uint8_t* line, int32_t n, ptrdiff_t stride, int32_t limit) {
        const uint8_t* v = line;
        if (stride != 1) {
            // A column is gathered into packed bytes first, because CollectRuns compares eight
            // neighbouring bytes at once.
            m_line.resize(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                m_line[static_cast<size_t>(i)] = line[i * stride];
            v = m_line.data();
        }
        CollectRuns(v, n, m_runs);
        // The first and the last run stay as they are, so fewer than three runs leave nothing to
        // flip.
        if (m_runs.size() < 3)
            return;
        const bool ones = FlipShortRuns(m_runs, 1, limit);
        const bool zeros = FlipShortRuns(m_runs, 0, limit);
        if (!ones && !zeros)
            return;
        ptrdiff_t i = 0;
        for (const Run& r : m_runs)
            for (int32_t k = 0; k < r.len; ++k, ++i)
                line[i * stride] = r.value;
    }

private:
    std::vector<uint8_t> m_line;
    std::vector<Run> m_runs;
};

// The horizontal and the vertical weights add up to 4 each, hence the division by 16, which drops
// the fraction. VerticalSums leaves it the columns that do not fill a group of eight.
void SmoothPlainRange(const uint16_t* a, const uint16_t* b, const uint16_t* c, uint8_t* out, int32_t from,
                      int32_t to) {
    for (int32_t x = from; x < to; ++x)
        out[x] = static_cast<uint8_t>((a[x] + 2 * b[x] + c[x]) / 16);
}

void HorizontalSums(const uint8_t* p, int32_t w, uint16_t* h, bool sse2) {
    // The pixel left of the line counts as p[0], which makes p[0] + 2 * p[0] + p[1]; a line of one
    // pixel gives 4 * p[0].
    h[0] = static_cast<uint16_t>(3 * p[0] + p[w > 1 ? 1 : 0]);
    int32_t x = 1;
#if defined(__SSE2__)
    if (sse2) {
        const __m128i zero = _mm_setzero_si128();
        // load(x + 1) reads up to p[x + 8], so x + 8 has to stay below w. With w = 10 one step
        // fills h[1] to h[8], and the border code at the end fills h[9].
        for (; x + 8 < w; x += 8) {
            const auto load = [&](int32_t at) {
                return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at)), zero);
            };
            const __m128i c = load(x);
            const __m128i s = _mm_add_epi16(_mm_add_epi16(load(x - 1), load(x + 1)), _mm_add_epi16(c, c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(h + x), s);
        }
    }
#else
    (void)sse2;
#endif
    for (; x < w - 1; ++x)
        h[x] = static_cast<uint16_t>(p[x - 1] + 2 * p[x] + p[x + 1]);
    if (w > 1)
        h[w - 1] = static_cast<uint16_t>(p[w - 2] + 3 * p[w - 1]);
}

void VerticalSums(const uint16_t* a, const uint16_t* b, const uint16_t* c, uint8_t* out, int32_t w,
                  bool sse2) {
    int32_t x = 0;
#if defined(__SSE2__)
    if (sse2) {
        for (; x + 8 <= w; x += 8) {
            const auto load = [&](const uint16_t* r) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
            };
            const __m128i m = load(b);
            const __m128i s = _mm_add_epi16(_mm_add_epi16(load(a), load(c)), _mm_add_epi16(m, m));
            // A horizontal sum is at most 4 * 255 = 1020 and s at most 4080, which fits 16 bits.
            // The shift then gives at most 255, so packing cuts nothing off and the result equals
            // the plain division.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                             _mm_packus_epi16(_mm_srli_epi16(s, 4), _mm_setzero_si128()));
        }
    }
#else
    (void)sse2;
#endif
    SmoothPlainRange(a, b, c, out, x, w);
}

// Replaces the 4 by 4 core of block (bx, by) of the smoothed page by the source.
void CopyCore(uint8_t* smoothed, int32_t w, const uint8_t* src, ptrdiff_t stride, int32_t bx, int32_t by) {
    // The smoothed page is packed at w bytes a line while src keeps its own stride. As blocks
    // start kGrid apart, these squares lie side by side without overlap.
    for (int32_t y = by * kGrid; y < (by + 1) * kGrid; ++y)
        std::memcpy(smoothed + static_cast<ptrdiff_t>(y) * w + bx * kGrid, src + y * stride + bx * kGrid,
                    kGrid);
}

// On entry smoothSlice holds the mid-range of each smoothed block, and a textured edge keeps it
// together with its smoothed pixels. Flat and edge blocks go back to source pixels, while textured
// ones stay smoothed and take slice F. Pixels right of or below the last core stay smoothed
// whatever the code.
void MixtureSrc(Blocks& b, uint8_t* smoothed, int32_t w, const uint8_t* src, ptrdiff_t stride,
                const BinBlock::Params& p) {
    for (int32_t by = 0; by < b.bh; ++by)
        for (int32_t bx = 0; bx < b.bw; ++bx) {
            const size_t i = b.At(bx, by);
            switch (b.code[i]) {
            case kFlat:
                b.smoothSlice[i] = ToSlice(p.E);
                CopyCore(smoothed, w, src, stride, bx, by);
                break;
            case kTextured:
                b.smoothSlice[i] = ToSlice(p.F);
                break;
            case kStrongEdge:
            case kWeakEdge:
            case kTakenOver:
                b.smoothSlice[i] = b.edgeSlice[i];
                CopyCore(smoothed, w, src, stride, bx, by);
                break;
            default:
                break;
            }
        }
}

// Slice row of phase t (0 to 3) of the way from block row P to block row N.
void InterpolateRows(uint8_t* out, const uint8_t* P, const uint8_t* N, int32_t w, int32_t t) {
    // Halves are rounded up. From 100 to 200 the phases 0 to 3 give 100, 125, 150 and 175.
    const auto mid = [](int32_t a, int32_t b) { return static_cast<uint8_t>((a + b + 1) / 2); };
    switch (t) {
    case 0:
        std::memcpy(out, P, static_cast<size_t>(w));
        break;
    case 1:
        for (int32_t x = 0; x < w; ++x)
            out[x] = mid(P[x], mid(P[x], N[x]));
        break;
    case 2:
        for (int32_t x = 0; x < w; ++x)
            out[x] = mid(P[x], N[x]);
        break;
    default:
        for (int32_t x = 0; x < w; ++x)
            out[x] = mid(N[x], mid(P[x], N[x]));
        break;
    }
}

// Each line of the mixed page against its slice row, interpolated between
// the block rows above and below it.
void Binalise(const Blocks& b, const uint8_t* mixed, int32_t w, int32_t h, uint8_t* dst, ptrdiff_t dstSync) {
    std::vector<uint8_t> prev(static_cast<size_t>(w)), next(static_cast<size_t>(w)),
        slice(static_cast<size_t>(w));
    int32_t loadedRow = -1;
    // Below the last block row the slices stop changing, because both rows of a pair are then the
    // last one.
    const auto rowOf = [&](int32_t r) { return std::min(r, b.bh - 1); };
    // On the first call r == loadedRow + 1 holds as well, but next has no slices yet; the test for
    // loadedRow >= 0 makes sure prev is computed then instead of swapped in.
    const auto load = [&](int32_t r) {
        if (r == loadedRow)
            return;
        // Rows come in order: the row below the last pair is the new row above.
        if (loadedRow >= 0 && r == loadedRow + 1)
            std::swap(prev, next);
        else
            Hokan(prev.data(), b.smoothSlice.data() + b.At(0, rowOf(r)), b.bw, w);
        Hokan(next.data(), b.smoothSlice.data() + b.At(0, rowOf(r + 1)), b.bw, w);
        loadedRow = r;
    };
    for (int32_t y = 0; y < h; ++y) {
        const int32_t r = y < kGrid ? 0 : (y - kGrid) / kGrid;
        const int32_t t = y < kGrid ? 0 : (y - kGrid) % kGrid;
        load(r);
        InterpolateRows(slice.data(), prev.data(), next.data(), w, t);
        const uint8_t* line = mixed + static_cast<ptrdiff_t>(y) * w;
        uint8_t* out = dst + y * dstSync;
        const int32_t whole = w / 8;
        BinSimd::SliceBytesRow(out, line, slice.data(), whole);
        // One more byte is written just when pixels are left over: at w = 20 two whole bytes are
        // followed by one made from 4 pixels.
        if (const int32_t rest = w % 8)
            out[whole] = BinSimd::SliceBitsRow(line + 8 * whole, slice.data() + 8 * whole, rest);
    }
}

} // namespace

void Blocks::Resize(int32_t w, int32_t h) {
    bw = w;
    bh = h;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    code.assign(n, kFlat);
    edgeSlice.assign(n, 0);
    smoothSlice.assign(n, 128);
}

void IpDetectEdgeInfoAndSlice(const uint8_t* src, ptrdiff_t stride, const BinBlock::Params& p, Blocks& b) {
    std::vector<BinBlock::Measure> m;
    BinBlock::MeasureBlocks(src, stride, b.bw, b.bh, m);
    for (size_t i = 0; i < m.size(); ++i) {
        const int32_t g = m[i].gradient;
        uint8_t code = kFlat;
        // A is tested first, so a strong edge stays one however busy the block is. With A, B, C
        // and D at 120, 55, 60 and 100, a gradient of 500 makes a textured edge at activity 900
        // but a weak edge at activity 700.
        if (g > 8 * p.A)
            code = kStrongEdge;
        else if (m[i].activity > 8 * p.D)
            code = g > 8 * p.C ? kTexturedEdge : kTextured;
        else if (g > 8 * p.B)
            code = kWeakEdge;
        b.code[i] = code;
        // Kept for blocks of every code, since a later pass can turn a textured edge into a weak
        // one, which is then cut with this slice.
        b.edgeSlice[i] = static_cast<uint8_t>(m[i].midRange);
    }
}

void FilterRuns(uint8_t* line, int32_t n, ptrdiff_t stride, int32_t limit) {
    RunFilter().Filter(line, n, stride, limit);
}

void IpEdgeCorrection(Blocks& b) {
    const size_t n = b.code.size();
    std::vector<uint8_t> rough(n);
    for (size_t i = 0; i < n; ++i)
        rough[i] = b.code[i] == kTexturedEdge || b.code[i] == kTextured ? 0 : 1;
    // The unfiltered classes are kept beside the filtered ones so that the last loop can find the
    // blocks that changed.
    std::vector<uint8_t> filtered = rough;
    RunFilter filter;
    // The limit grows step by step, so single blocks merge into their surroundings before longer
    // runs are judged.
    for (int32_t limit = 1; limit <= kMaxRun; ++limit)
        for (int32_t pass = 0; pass < 4; ++pass) {
            // Columns and rows in turn, as the quarter turns right and left take them.
            if (pass % 2 == 0)
                for (int32_t bx = 0; bx < b.bw; ++bx)
                    filter.Filter(filtered.data() + bx, b.bh, b.bw, limit);
            else
                for (int32_t by = 0; by < b.bh; ++by)
                    filter.Filter(filtered.data() + b.At(0, by), b.bw, 1, limit);
        }
    for (size_t i = 0; i < n; ++i) {
        if (rough[i] == filtered[i])
            continue;
        // The new code belongs to the other rough class, and an edge stays some kind of edge.
        // kTakenOver cannot occur yet, as StrainEdge runs later, so the last branch stands for
        // kTextured.
        uint8_t& c = b.code[i];
        if (c == kFlat)
            c = kTextured;
        else if (c == kWeakEdge || c == kStrongEdge)
            c = kTexturedEdge;
        else if (c == kTexturedEdge)
            c = kWeakEdge;
        else
            c = kFlat;
    }
}

void SmoothPage(const uint8_t* src, ptrdiff_t stride, int32_t w, int32_t h, uint8_t* out) {
    const bool sse2 = BinSimd::UseSSE2();
    std::array<std::vector<uint16_t>, 3> rows;
    for (auto& r : rows)
        r.resize(static_cast<size_t>(w));
    // rows[k] holds the horizontal sums of line y - 1 + k (borders repeated).
    HorizontalSums(src, w, rows[1].data(), sse2);
    rows[0] = rows[1];
    for (int32_t y = 0; y < h; ++y) {
        if (y + 1 < h)
            HorizontalSums(src + (y + 1) * stride, w, rows[2].data(), sse2);
        else
            rows[2] = rows[1];
        VerticalSums(rows[0].data(), rows[1].data(), rows[2].data(), out + static_cast<ptrdiff_t>(y) * w, w,
                     sse2);
        // The two swaps rotate the buffers without copying: the sums of lines y and y + 1 move up,
        // and the oldest buffer is free for line y + 2.
        std::swap(rows[0], rows[1]);
        std::swap(rows[1], rows[2]);
    }
}

// Judges each block by its neighbours, in place and row by row, so a block already changed counts
// with its new code for those after it. The two outer rings keep their codes, and a page of fewer
// than 5 blocks in either direction is left as it is.
void RemoveIsolateInfo(Blocks& b) {
    for (int32_t by = 2; by <= b.bh - 3; ++by)
        for (int32_t bx = 2; bx <= b.bw - 3; ++bx) {
            // Codes serve as indexes, so 16 entries reach up to kStrongEdge, which is 15.
            std::array<int32_t, 16> near{}; // counts of the 8 neighbours by code
            std::array<int32_t, 16> wide{}; // counts of the 24 blocks of the 5 by 5 ring
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const uint8_t c = b.code[b.At(bx + dx, by + dy)];
                    ++wide[c];
                    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)
                        ++near[c];
                }
            const int32_t n0 = near[kFlat], n7 = near[kWeakEdge], n12 = near[kTexturedEdge];
            const int32_t n14 = near[kTextured], n15 = near[kStrongEdge];
            uint8_t& c = b.code[b.At(bx, by)];
            if (n0 == 8) {
                c = kFlat;
                continue;
            }
            if (n14 == 8) {
                c = kTextured;
                continue;
            }
            switch (c) {
            case kFlat:
                if (n14 >= 4 && n0 + n14 == 8)
                    c = kTextured;
                break;
            case kTexturedEdge:
                // Past the first test, at least 7 neighbours must be flat, weak or strong before
                // the code is given up. With 4 flat, 3 weak and 1 textured edge the sum is 7, and
                // as 3 edges are more than 2 the block becomes a weak edge.
                if (wide[kTextured] > 20 || n14 == 7)
                    c = kTextured;
                else if (n0 + n15 + n7 <= 6)
                    break;
                else if (n15 + n7 > 2)
                    c = kWeakEdge;
                else
                    c = kFlat;
                break;
            case kWeakEdge:
                if (wide[kFlat] > 22 || n0 + n14 == 8)
                    c = kFlat;
                else if (n0 + n15 + n7 == 8) {
                    // A weak edge with no strong neighbour rises to strong, which lets it take
                    // over flat blocks on its own in StrainEdge. With a strong neighbour it stays
                    // weak and does not reach the test for textured surroundings.
                    if (n15 == 0)
                        c = kStrongEdge;
                } else if (n14 + n7 + n12 > 6)
                    c = kTexturedEdge;
                break;
            case kTextured:
                // In other words, at most one neighbour is textured and at most one is a textured
                // edge.
                if (n0 + n7 + n14 + n15 >= 7 && n14 <= 1)
                    c = kFlat;
                break;
            case kStrongEdge:
                if (n14 + n12 == 8)
                    c = kTexturedEdge;
                break;
            default:
                break;
            }
        }
}

// Lets flat blocks beside an edge be cut with the slice of that edge. It works in place, but
// kTakenOver does not count as an edge, so a takeover does not spread from block to block, whereas
// a block turned textured does count for the ones after it. The outermost ring of blocks is not
// changed.
void StrainEdge(Blocks& b) {
    // Neighbours in the order they are looked at.
    static constexpr std::array<std::array<int32_t, 2>, 8> kOrder{
        {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    for (int32_t by = 1; by <= b.bh - 2; ++by)
        for (int32_t bx = 1; bx <= b.bw - 2; ++bx) {
            const size_t self = b.At(bx, by);
            if (b.code[self] != kFlat)
                continue;
            int32_t textured = 0, weak = 0;
            for (const auto& d : kOrder) {
                const size_t i = b.At(bx + d[0], by + d[1]);
                const uint8_t c = b.code[i];
                // One strong edge is enough, while a weak one needs a second, whose slice is then
                // the one taken. The order of the neighbours matters: five textured ones met
                // before that edge make the block textured instead.
                if (c == kStrongEdge || (c == kWeakEdge && ++weak == 2)) {
                    b.code[self] = kTakenOver;
                    b.edgeSlice[self] = b.edgeSlice[i];
                    break;
                }
                if ((c == kTextured || c == kTexturedEdge) && ++textured > 4) {
                    b.code[self] = kTextured;
                    break;
                }
            }
        }
}

void Hokan(uint8_t* row, const uint8_t* s, int32_t bw, int32_t w) {
    if (bw <= 0) {
        std::memset(row, 128, static_cast<size_t>(w));
        return;
    }
    int32_t x = 0;
    for (; x < kGrid && x < w; ++x)
        row[x] = s[0];
    // The steps are thirds, so t = 3 already reaches the next slice and the following t = 0
    // repeats it: slices 90 and 120 give 90, 100, 110 and 120 from pixel 4 on, and pixel 8 is 120
    // again.
    for (int32_t i = 0; i + 1 < bw; ++i)
        for (int32_t t = 0; t < kGrid && x < w; ++t, ++x)
            row[x] = static_cast<uint8_t>(((3 - t) * s[i] + t * s[i + 1]) / 3);
    for (; x < w; ++x)
        row[x] = s[bw - 1];
}

bool AdaptRegionBin(tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src, const BinBlock::Params& p) {
    if (src.lBps != 8 || src.lSpp != 1)
        return false;
    const int32_t w = src.lWidth;
    const int32_t h = src.lHeight;
    const ptrdiff_t stride = src.lSync;
    Blocks b;
    b.Resize(BinBlock::BlockCount(w), BinBlock::BlockCount(h));
    if (b.bw == 0 || b.bh == 0) {
        // Too small for one block: a plain cut into the caller's page.
        for (int32_t y = 0; y < h; ++y)
            BinSimd::SliceLine(dst.pImg + y * ptrdiff_t{dst.lSync}, src.pImg + y * stride, w,
                               kSmallPageSlice);
        return true;
    }
    IpDetectEdgeInfoAndSlice(src.pImg, stride, p, b);
    IpEdgeCorrection(b);
    std::vector<uint8_t> smoothed(static_cast<size_t>(w) * static_cast<size_t>(h));
    SmoothPage(src.pImg, stride, w, h, smoothed.data());
    // These mid-ranges must be taken before MixtureSrc puts source pixels back into the smoothed
    // page, because textured edges are cut with them.
    BinBlock::MeasureMidRanges(smoothed.data(), w, b.bw, b.bh, b.smoothSlice.data());
    RemoveIsolateInfo(b);
    StrainEdge(b);
    MixtureSrc(b, smoothed.data(), w, src.pImg, stride, p);
    Binalise(b, smoothed.data(), w, h, dst.pImg, dst.lSync);
    return true;
}

} // namespace AdaptRegion

// Handles all lines of the band in one call from the positions Start has set. The line count does
// not move, so the band entry writes it back unchanged.
void CBFuncAdaptRegion::Rect() {
    RunBlockKind(AdaptRegion::AdaptRegionBin);
}
