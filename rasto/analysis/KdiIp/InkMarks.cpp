#include "analysis/KdiIp/InkMarks.h"

#include "analysis/KdiIp/AnalysisPage.h"
#include "frame/CpuFeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace Kdi::Rasto::Analysis {
namespace {

// A gray cell is dark this far below the paper: below the paper's grain,
// fibre and show-through (some 10 to 20 levels), above a soft pencil line
// (some 30 to 50 levels).
constexpr int32_t kInkBelowPaper = 25;
// Punch holes: round, 4 to 9 mm across (5 to 8 mm as punched, give or take a
// cell), and lying within 20 mm of a side of the sheet.
constexpr double kHoleMinMm = 3.5, kHoleMaxMm = 9.5, kHoleReachMm = 20.0;
constexpr double kHoleRoundness = 1.4;
// A strip of belt or of the sheet's edge that runs in from the border (a crop
// a little wide or turned) reaches this far at most.
constexpr double kStripMm = 15.0;

int32_t cellPixels(int32_t resolution) {
    return std::max<int32_t>(1, int32_t(std::lround(resolution / 75.0)));
}

int32_t pixelsOf(double mm, int32_t resolution) {
    return int32_t(mm * resolution / 25.4);
}

// out[k] = the first byte of the k-th word of `in` (little-endian): the
// cells of a power-of-two width, as a loop the compiler widens.
template <class Word> void firstBytes(uint8_t* __restrict out, const uint8_t* __restrict in, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        Word w;
        std::memcpy(&w, in + size_t(k) * sizeof(Word), sizeof(Word));
        out[k] = uint8_t(w);
    }
}

// Reading one line in two defeats the processor's own fetching at every
// line's start; fetching this far ahead along the lines that are read keeps
// the loads from waiting on memory.
constexpr int64_t kFetchAhead = 4096;

// Fetches the byte `at` bytes on from the start of the line of `n` bytes at
// `line`, running on into the `nextBytes` bytes of the line read after it.
inline void fetchAhead(const uint8_t* line, int64_t n, const uint8_t* next, int64_t nextBytes, int64_t at) {
    const uint8_t* p = at < n ? line + at : at - n < nextBytes ? next + (at - n) : nullptr;
    if (p != nullptr)
        _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}

void darkestGreenFrom(uint8_t* __restrict column, const uint8_t* __restrict rgb, int32_t from,
                      int32_t width) {
    for (int32_t x = from; x < width; ++x)
        column[x] = rgb[3 * x + 1] < column[x] ? rgb[3 * x + 1] : column[x];
}

// The green samples of sixteen pixels (48 bytes, in three loads of 16): each
// load gives its share, the others shuffled out.
constexpr int8_t kOut = -128;
alignas(16) constexpr int8_t kGreen[3][16] = {
    {1, 4, 7, 10, 13, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut},
    {kOut, kOut, kOut, kOut, kOut, 0, 3, 6, 9, 12, 15, kOut, kOut, kOut, kOut, kOut},
    {kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, 2, 5, 8, 11, 14}};

// Steps that would read past the line are left to the plain loop.
__attribute__((target("ssse3"))) int32_t darkestGreenSsse3(uint8_t* column, const uint8_t* rgb,
                                                           const uint8_t* next, int32_t from, int32_t width) {
    __m128i m[3];
    for (int k = 0; k < 3; ++k)
        m[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(kGreen[k]));
    const int64_t n = 3 * int64_t(width), nextBytes = next != nullptr ? n : 0;
    int32_t x = from;
    for (; x + 16 <= width; x += 16) {
        const uint8_t* p = rgb + 3 * int64_t(x);
        fetchAhead(rgb, n, next, nextBytes, 3 * int64_t(x) + kFetchAhead);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), m[0]);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), m[1]);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), m[2]);
        __m128i* out = reinterpret_cast<__m128i*>(column + x);
        _mm_storeu_si128(out, _mm_min_epu8(_mm_loadu_si128(out), _mm_or_si128(a, _mm_or_si128(b, c))));
    }
    return x;
}

__attribute__((target("avx2"))) inline __m256i loadTwo(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Thirty-two pixels a step: the low lane holds the first sixteen, the high
// lane the next.
__attribute__((target("avx2"))) int32_t darkestGreenAvx2(uint8_t* column, const uint8_t* rgb,
                                                         const uint8_t* next, int32_t width) {
    __m256i m[3];
    for (int k = 0; k < 3; ++k)
        m[k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kGreen[k])));
    const int64_t n = 3 * int64_t(width), nextBytes = next != nullptr ? n : 0;
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const uint8_t* p = rgb + 3 * int64_t(x);
        fetchAhead(rgb, n, next, nextBytes, 3 * int64_t(x) + kFetchAhead);
        fetchAhead(rgb, n, next, nextBytes, 3 * int64_t(x) + kFetchAhead + 64);
        const __m256i a = _mm256_shuffle_epi8(loadTwo(p, p + 48), m[0]);
        const __m256i b = _mm256_shuffle_epi8(loadTwo(p + 16, p + 64), m[1]);
        const __m256i c = _mm256_shuffle_epi8(loadTwo(p + 32, p + 80), m[2]);
        __m256i* out = reinterpret_cast<__m256i*>(column + x);
        _mm256_storeu_si256(
            out, _mm256_min_epu8(_mm256_loadu_si256(out), _mm256_or_si256(a, _mm256_or_si256(b, c))));
    }
    return x;
}

// The darkest of each four columns (the cells at 300 dpi), sixteen cells a
// step: within each word the lowest byte ends as the least of its four.
__attribute__((target("sse2"))) int32_t darkestOfFoursSse2(uint8_t* row, const uint8_t* column,
                                                           int32_t cells) {
    const __m128i low = _mm_set1_epi32(0xFF);
    int32_t k = 0;
    for (; k + 16 <= cells; k += 16) {
        __m128i v[4];
        for (int j = 0; j < 4; ++j) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 4 * int64_t(k) + 16 * j));
            a = _mm_min_epu8(a, _mm_srli_epi32(a, 8));
            v[j] = _mm_and_si128(_mm_min_epu8(a, _mm_srli_epi32(a, 16)), low);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k),
                         _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
    }
    return k;
}

enum : uint8_t { kClear = 0, kDark = 1, kSeen = 2 };

struct Group {
    int32_t minX, maxX, minY, maxY;
    int64_t cells;
};

// Grows the group from `start` (dark), marking its cells seen.
Group grow(std::vector<uint8_t>& grid, int32_t across, int32_t down, size_t start,
           std::vector<int32_t>& stack) {
    Group g{int32_t(start % size_t(across)), 0, int32_t(start / size_t(across)), 0, 0};
    g.maxX = g.minX;
    g.maxY = g.minY;
    grid[start] = kSeen;
    stack.assign(1, int32_t(start));
    while (!stack.empty()) {
        const int32_t at = stack.back();
        stack.pop_back();
        const int32_t x = at % across, y = at / across;
        ++g.cells;
        g.minX = std::min(g.minX, x);
        g.maxX = std::max(g.maxX, x);
        g.minY = std::min(g.minY, y);
        g.maxY = std::max(g.maxY, y);
        for (int32_t ny = std::max(0, y - 1); ny <= std::min(down - 1, y + 1); ++ny)
            for (int32_t nx = std::max(0, x - 1); nx <= std::min(across - 1, x + 1); ++nx) {
                const size_t n = size_t(ny) * size_t(across) + size_t(nx);
                if (grid[n] == kDark) {
                    grid[n] = kSeen;
                    stack.push_back(int32_t(n));
                }
            }
    }
    return g;
}

// A hole shows the belt: black (the group fills most of its box) or white,
// with only the cut edge's shadow (a ring around a clear middle). A small
// round stamp has lettering inside.
bool holeLike(const std::vector<uint8_t>& grid, int32_t across, const Group& g) {
    const int32_t wide = g.maxX - g.minX + 1, high = g.maxY - g.minY + 1;
    if (g.cells * 10 >= int64_t(wide) * high * 6)
        return true;
    for (int32_t y = g.minY + high / 4; y <= g.maxY - high / 4; ++y)
        for (int32_t x = g.minX + wide / 4; x <= g.maxX - wide / 4; ++x)
            if (grid[size_t(y) * size_t(across) + size_t(x)] != kClear)
                return false;
    return true;
}

} // namespace

void darkestGreen(uint8_t* column, const uint8_t* rgb, int32_t width, const uint8_t* next) {
    int32_t done = 0;
    if (UseCpuFeature(CpuFeature::Avx2))
        done = darkestGreenAvx2(column, rgb, next, width);
    if (UseCpuFeature(CpuFeature::Ssse3))
        done = darkestGreenSsse3(column, rgb, next, done, width);
    darkestGreenFrom(column, rgb, done, width);
}

void InkCells::clear() {
    m_active = m_finished = false;
    m_lines = m_rowLines = 0;
    m_cells.clear();
}

bool InkCells::start(int32_t pageWidth, int32_t left, int32_t right, int32_t top, int32_t xres,
                     int32_t yres) {
    clear();
    m_pageWidth = pageWidth;
    m_left = std::clamp(left, 0, std::max(0, pageWidth));
    m_right = std::clamp(right, m_left, std::max(0, pageWidth));
    m_top = std::max(0, top);
    m_pageHeight = 0;
    m_xres = xres > 0 ? xres : 300;
    m_yres = yres > 0 ? yres : 300;
    m_cx = cellPixels(m_xres);
    m_cy = cellPixels(m_yres);
    m_across = (m_right - m_left + m_cx - 1) / m_cx;
    m_kind = 0;
    if (m_across == 0)
        return false;
    // Room for the cells of an A4 page at 600 dpi keeps bands from growing
    // the vector line by line.
    try {
        m_cells.reserve(size_t(m_across) * 1024);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!tryAssign(m_column, size_t(m_right - m_left), uint8_t{255}) ||
        !tryAssign(m_scratch, size_t(m_right - m_left), uint8_t{255}))
        return false;
    m_active = true;
    return true;
}

void InkCells::add(const tagKDIIMAGEINFO& lines, int32_t from, int32_t to) {
    if (!m_active || m_finished)
        return;
    const PageKind kind = pageKind(lines);
    const int k = kind == PageKind::Gray8     ? 1
                  : kind == PageKind::Rgb24   ? 3
                  : kind == PageKind::Bilevel ? 8
                                              : 0;
    if (k == 0 || lines.lWidth != m_pageWidth || (m_kind != 0 && m_kind != k)) {
        clear();
        return;
    }
    if (m_kind == 0) {
        m_kind = k;
        if (k == 8) {
            // Set bits are gathered whole bytes at a time; a byte's bits
            // outside the columns are masked off when the row is closed.
            m_bitFirst = m_left >> 3;
            if (!tryAssign(m_column, size_t(((m_right + 7) >> 3) - m_bitFirst), uint8_t{0})) {
                clear();
                return;
            }
        }
    }
    const int32_t width = m_right - m_left;
    from = std::clamp(from, 0, lines.lHeight);
    to = std::clamp(to, from, lines.lHeight);
    // From 300 dpi on, every stroke that counts (0.25 mm and more) covers
    // three lines or more, so one line in two finds it: gray and colour
    // pages are read by halves. 1-bit pages are cheap to read whole.
    const int32_t step = k != 8 && m_yres >= 300 ? 2 : 1;
    for (int32_t y = from; y < to; ++y) {
        uint8_t* __restrict c = m_column.data();
        const uint8_t* line = lineOf(lines, y);
        if (m_lines % step != 0) {
            // skipped
        } else if (k == 1) {
            const uint8_t* __restrict s = line + m_left;
            for (int32_t x = 0; x < width; ++x)
                c[x] = s[x] < c[x] ? s[x] : c[x];
        } else if (k == 3) {
            const uint8_t* next = y + step < to ? lineOf(lines, y + step) + int64_t(m_left) * 3 : nullptr;
            darkestGreen(c, line + int64_t(m_left) * 3, width, next);
        } else {
            const uint8_t* __restrict s = line + m_bitFirst;
            const size_t n = m_column.size();
            for (size_t b = 0; b < n; ++b)
                c[b] = uint8_t(c[b] | s[b]);
        }
        ++m_lines;
        if (++m_rowLines == m_cy)
            closeRow();
    }
}

void InkCells::closeRow() {
    const size_t at = m_cells.size();
    try {
        m_cells.resize(at + size_t(m_across), uint8_t{255});
    } catch (const std::bad_alloc&) {
        clear();
        return;
    }
    uint8_t* row = m_cells.data() + at;
    uint8_t* c = m_column.data();
    const int32_t width = m_right - m_left;
    if (m_kind == 8) {
        for (size_t b = 0; b < m_column.size(); ++b) {
            if (c[b] == 0)
                continue;
            const int32_t x0 = int32_t(m_bitFirst + b) * 8;
            for (int32_t x = std::max(m_left, x0); x < std::min(m_right, x0 + 8); ++x)
                if (c[b] & (0x80u >> (x - x0)))
                    row[(x - m_left) / m_cx] = 0;
            c[b] = 0;
        }
    } else if (m_cx == 4 && UseCpuFeature(CpuFeature::Sse2)) {
        int32_t k = darkestOfFoursSse2(row, c, width / 4);
        for (; k < m_across; ++k) {
            uint8_t m = 255;
            for (int32_t x = 4 * k; x < std::min(width, 4 * k + 4); ++x)
                m = c[x] < m ? c[x] : m;
            row[k] = m;
        }
        std::memset(c, 255, size_t(width));
    } else {
        // Across: the minimum over [x, x + p) for p doubling up to the
        // largest power of two within a cell, each pass from one buffer into
        // the other (the loops the compiler widens); a whole cell is then
        // two of them.
        uint8_t* from = c;
        uint8_t* into = m_scratch.data();
        int32_t p = 1;
        for (; 2 * p <= m_cx; p *= 2) {
            const uint8_t* __restrict a = from;
            uint8_t* __restrict b = into;
            const int32_t n = width - p;
            for (int32_t x = 0; x < n; ++x)
                b[x] = a[x + p] < a[x] ? a[x + p] : a[x];
            for (int32_t x = std::max(0, n); x < width; ++x)
                b[x] = a[x];
            std::swap(from, into);
        }
        const int32_t whole = width / m_cx;
        if (p == 4 && std::endian::native == std::endian::little)
            firstBytes<uint32_t>(row, from, whole);
        else if (p == 8 && std::endian::native == std::endian::little)
            firstBytes<uint64_t>(row, from, whole);
        else
            for (int32_t k = 0; k < whole; ++k) {
                const uint8_t l = from[k * m_cx], r = from[k * m_cx + m_cx - p];
                row[k] = l < r ? l : r;
            }
        if (whole < m_across) {
            // The last, narrower cell: what the passes left at its first
            // columns covers it.
            uint8_t m = 255;
            for (int32_t x = whole * m_cx; x < width; ++x)
                m = from[x] < m ? from[x] : m;
            row[whole] = m;
        }
        std::memset(c, 255, size_t(width));
    }
    m_rowLines = 0;
}

void InkCells::finish(int32_t pageHeight) {
    if (!m_active || m_finished)
        return;
    if (m_rowLines > 0)
        closeRow();
    if (!m_active)
        return;
    m_finished = true;
    m_pageHeight = pageHeight > 0 ? pageHeight : m_top + m_lines;
}

bool InkCells::covers(int32_t width, int32_t height) const {
    return m_active && m_finished && m_pageWidth == width && m_left == 0 && m_right == width && m_top == 0 &&
           m_lines == height;
}

bool InkCells::holdsMark(int32_t left, int32_t top, int32_t right, int32_t bottom, double minMm,
                         std::vector<PageBox>* others) const {
    if (others != nullptr)
        others->clear();
    if (!m_active || !m_finished || m_across == 0)
        return false;
    const int32_t rows = int32_t(m_cells.size() / size_t(m_across));
    // The cells that lie inside the area; a cell cut by the area's border
    // ends where the gathering ended.
    const auto firstCell = [](int32_t from, int32_t origin, int32_t cell) {
        return from <= origin ? 0 : (from - origin + cell - 1) / cell;
    };
    const auto endCell = [](int32_t to, int32_t origin, int32_t end, int32_t cell, int32_t count) {
        return to >= end ? count : std::clamp((to - origin) / cell, 0, count);
    };
    const int32_t x0 = firstCell(left, m_left, m_cx), x1 = endCell(right, m_left, m_right, m_cx, m_across);
    const int32_t y0 = firstCell(top, m_top, m_cy), y1 = endCell(bottom, m_top, m_top + m_lines, m_cy, rows);
    if (x0 >= x1 || y0 >= y1)
        return false;
    const int32_t across = x1 - x0, down = y1 - y0;

    // The paper's level: the median cell, of every fourth row of cells.
    int32_t dark = 128;
    if (m_kind != 8) {
        // Four tallies in turn: paper cells are nearly all alike, and one
        // tally would wait on its own last count.
        uint32_t tally[4][256] = {};
        uint64_t sampled = 0;
        for (int32_t y = y0; y < y1; y += 4) {
            const uint8_t* row = m_cells.data() + size_t(y) * size_t(m_across);
            int32_t x = x0;
            for (; x + 4 <= x1; x += 4) {
                ++tally[0][row[x]];
                ++tally[1][row[x + 1]];
                ++tally[2][row[x + 2]];
                ++tally[3][row[x + 3]];
            }
            for (; x < x1; ++x)
                ++tally[0][row[x]];
            sampled += uint64_t(across);
        }
        uint32_t counts[256];
        for (int v = 0; v < 256; ++v)
            counts[v] = tally[0][v] + tally[1][v] + tally[2][v] + tally[3][v];
        const uint64_t half = sampled / 2;
        int32_t paper = 0;
        for (uint64_t seen = 0; paper < 255 && (seen += counts[paper]) <= half;)
            ++paper;
        dark = paper - kInkBelowPaper;
    }
    std::vector<uint8_t> grid;
    if (!tryAssign(grid, size_t(across) * size_t(down), uint8_t{kClear}))
        return true;
    const uint8_t below = uint8_t(std::clamp(dark, 0, 255));
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* __restrict row = m_cells.data() + size_t(y) * size_t(m_across) + x0;
        uint8_t* __restrict g = grid.data() + size_t(y - y0) * size_t(across);
        for (int32_t x = 0; x < across; ++x)
            g[x] = row[x] < below ? kDark : kClear;
    }

    // A mark touching k cells may span little more than k - 1 of them.
    const auto need = [&](int32_t resolution, int32_t cell) {
        return std::max<int32_t>(2, int32_t(std::ceil(minMm * resolution / 25.4 / cell)));
    };
    const int32_t needX = need(m_xres, m_cx), needY = need(m_yres, m_cy);
    const int32_t stripX = pixelsOf(kStripMm, m_xres), stripY = pixelsOf(kStripMm, m_yres);
    const int32_t reachX = pixelsOf(kHoleReachMm, m_xres), reachY = pixelsOf(kHoleReachMm, m_yres);
    std::vector<int32_t> stack;
    const uint8_t* const cells = grid.data();
    const size_t count = grid.size();
    for (size_t start = 0; start < count; ++start) {
        // Nearly every cell is clear; the search for the next dark one runs
        // in wide steps.
        const void* next = std::memchr(cells + start, kDark, count - start);
        if (next == nullptr)
            break;
        start = size_t(static_cast<const uint8_t*>(next) - cells);
        const Group g = grow(grid, across, down, start, stack);
        const int32_t wide = g.maxX - g.minX + 1, high = g.maxY - g.minY + 1;
        if (wide < needX && high < needY)
            continue; // dust
        // In page pixels.
        const int32_t px0 = m_left + (x0 + g.minX) * m_cx, px1 = m_left + (x0 + g.maxX + 1) * m_cx;
        const int32_t py0 = m_top + (y0 + g.minY) * m_cy, py1 = m_top + (y0 + g.maxY + 1) * m_cy;
        const bool strip =
            (g.minX == 0 && px1 - px0 <= stripX) || (g.maxX == across - 1 && px1 - px0 <= stripX) ||
            (g.minY == 0 && py1 - py0 <= stripY) || (g.maxY == down - 1 && py1 - py0 <= stripY);
        if (strip) {
            if (others != nullptr)
                others->push_back({px0, py0, px1, py1});
            continue;
        }
        const double wMm = (px1 - px0) * 25.4 / m_xres, hMm = (py1 - py0) * 25.4 / m_yres;
        const bool round = std::max(wMm, hMm) <= kHoleRoundness * std::min(wMm, hMm);
        const bool nearSide =
            px1 <= reachX || m_pageWidth - px0 <= reachX || py1 <= reachY || m_pageHeight - py0 <= reachY;
        if (round && nearSide && std::min(wMm, hMm) >= kHoleMinMm && std::max(wMm, hMm) <= kHoleMaxMm &&
            holeLike(grid, across, g)) {
            if (others != nullptr)
                others->push_back({px0, py0, px1, py1});
            continue; // a punch hole
        }
        if (others != nullptr)
            others->clear();
        return true;
    }
    return false;
}

bool HoldsInkMark(const tagKDIIMAGEINFO& page, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  double minMm, std::vector<PageBox>* others) {
    if (others != nullptr)
        others->clear();
    const PageKind kind = pageKind(page);
    if (kind == PageKind::None || kind == PageKind::Unsupported)
        return false;
    left = std::clamp(left, 0, page.lWidth);
    right = std::clamp(right, left, page.lWidth);
    top = std::clamp(top, 0, page.lHeight);
    bottom = std::clamp(bottom, top, page.lHeight);
    if (left == right || top == bottom)
        return false;
    InkCells cells;
    try {
        if (!cells.start(page.lWidth, left, right, top, page.lXResolution, page.lYResolution))
            return true;
        cells.add(page, top, bottom);
        cells.finish(page.lHeight);
        if (!cells.ready())
            return true;
        return cells.holdsMark(left, top, right, bottom, minMm, others);
    } catch (const std::bad_alloc&) {
        return true;
    }
}

} // namespace Kdi::Rasto::Analysis
