#include "analysis/KdiIp/InkMarks.h"

#include "analysis/KdiIp/AnalysisPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Kdi::Rasto::Analysis {
namespace {

// A gray cell is dark this far below the paper: below the paper's grain and
// fibre, above a soft pencil line (some 30 to 50 levels).
constexpr int32_t kInkBelowPaper = 25;

constexpr uint8_t kClear = 0;
constexpr uint8_t kDark = 1;
constexpr uint8_t kSeen = 2;

int32_t cellPixels(int32_t resolution) {
    return std::max<int32_t>(1, int32_t(std::lround(resolution / 75.0)));
}

struct Area {
    int32_t left, top, right, bottom; // clipped, not empty
    int32_t cx, cy;                   // cell size in pixels
    int32_t across, down;             // cells
};

// Cells of a 1-bit page holding a set pixel. Most of a nearly blank page is
// zero bytes, which are skipped eight at a time.
void darkCellsOfBits(const tagKDIIMAGEINFO& page, const Area& a, std::vector<uint8_t>& grid) {
    const int32_t firstByte = a.left >> 3, endByte = (a.right + 7) >> 3;
    for (int32_t y = a.top; y < a.bottom; ++y) {
        const uint8_t* line = lineOf(page, y);
        uint8_t* row = grid.data() + size_t((y - a.top) / a.cy) * size_t(a.across);
        for (int32_t b = firstByte; b < endByte; ++b) {
            if (line[b] == 0) {
                uint64_t word = 0;
                while (b + 8 < endByte && (std::memcpy(&word, line + b + 1, 8), word == 0))
                    b += 8;
                continue;
            }
            for (int32_t x = std::max(a.left, b * 8); x < std::min(a.right, b * 8 + 8); ++x)
                if (bitAt(line, x))
                    row[(x - a.left) / a.cx] = kDark;
        }
    }
}

// Cells of an 8-bit page whose darkest sample lies kInkBelowPaper under the
// paper, the paper being the median of the cells' darkest samples.
void darkCellsOfGray(const tagKDIIMAGEINFO& page, const Area& a, int32_t step, std::vector<uint8_t>& grid) {
    const int32_t width = a.right - a.left;
    std::vector<uint8_t> column(static_cast<size_t>(width));
    for (int32_t cyIndex = 0; cyIndex < a.down; ++cyIndex) {
        // Down the cell's lines first (the loop the compiler widens), then
        // across its columns.
        const int32_t y0 = a.top + cyIndex * a.cy, y1 = std::min(a.bottom, y0 + a.cy);
        // Colour pages by their green samples.
        const auto line = [&](int32_t y) {
            return lineOf(page, y) + int64_t(a.left) * step + (step == 3 ? 1 : 0);
        };
        uint8_t* __restrict c = column.data();
        if (step == 1) {
            std::memcpy(c, line(y0), size_t(width));
            for (int32_t y = y0 + 1; y < y1; ++y) {
                const uint8_t* __restrict s = line(y);
                for (int32_t x = 0; x < width; ++x)
                    c[x] = s[x] < c[x] ? s[x] : c[x];
            }
        } else {
            std::fill(column.begin(), column.end(), uint8_t{255});
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t* __restrict s = line(y);
                for (int32_t x = 0; x < width; ++x)
                    c[x] = s[3 * x] < c[x] ? s[3 * x] : c[x];
            }
        }
        uint8_t* row = grid.data() + size_t(cyIndex) * size_t(a.across);
        // Across: the minimum over [x, x + p) for p doubling up to the
        // largest power of two within a cell, in place (each pass reads
        // ahead of what it writes); a whole cell is then two of them.
        int32_t p = 1;
        for (; 2 * p <= a.cx; p *= 2)
            for (int32_t x = 0; x + p < width; ++x)
                c[x] = c[x + p] < c[x] ? c[x + p] : c[x];
        const int32_t whole = width / a.cx;
        for (int32_t k = 0; k < whole; ++k) {
            const uint8_t l = c[k * a.cx], r = c[k * a.cx + a.cx - p];
            row[k] = l < r ? l : r;
        }
        if (whole < a.across) {
            // The last, narrower cell: what the passes left at its first
            // columns covers it.
            uint8_t m = 255;
            for (int32_t x = whole * a.cx; x < width; ++x)
                m = c[x] < m ? c[x] : m;
            row[whole] = m;
        }
    }
    uint32_t counts[256] = {};
    for (const uint8_t v : grid)
        ++counts[v];
    int32_t paper = 0;
    for (uint64_t seen = 0; paper < 255 && (seen += counts[paper]) <= grid.size() / 2;)
        ++paper;
    const int32_t dark = paper - kInkBelowPaper;
    for (uint8_t& v : grid)
        v = v < dark ? kDark : kClear;
}

// Whether a group of dark cells spans needX across or needY down; each
// group is grown from its first cell and the search ends at the first one.
bool holdsLargeGroup(std::vector<uint8_t>& grid, int32_t across, int32_t down, int32_t needX, int32_t needY) {
    std::vector<int32_t> stack;
    for (size_t start = 0; start < grid.size(); ++start) {
        if (grid[start] != kDark)
            continue;
        int32_t minX = int32_t(start % size_t(across)), maxX = minX;
        int32_t minY = int32_t(start / size_t(across)), maxY = minY;
        grid[start] = kSeen;
        stack.assign(1, int32_t(start));
        while (!stack.empty()) {
            const int32_t at = stack.back();
            stack.pop_back();
            const int32_t x = at % across, y = at / across;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            if (maxX - minX + 1 >= needX || maxY - minY + 1 >= needY)
                return true;
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(down - 1, y + 1); ++ny)
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(across - 1, x + 1); ++nx) {
                    const size_t n = size_t(ny) * size_t(across) + size_t(nx);
                    if (grid[n] == kDark) {
                        grid[n] = kSeen;
                        stack.push_back(int32_t(n));
                    }
                }
        }
    }
    return false;
}

} // namespace

bool HoldsInkMark(const tagKDIIMAGEINFO& page, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  double minMm) {
    const PageKind kind = pageKind(page);
    if (kind == PageKind::None || kind == PageKind::Unsupported)
        return false;
    Area a{};
    a.left = std::clamp(left, 0, page.lWidth);
    a.right = std::clamp(right, a.left, page.lWidth);
    a.top = std::clamp(top, 0, page.lHeight);
    a.bottom = std::clamp(bottom, a.top, page.lHeight);
    if (a.left == a.right || a.top == a.bottom)
        return false;
    const int32_t xres = page.lXResolution > 0 ? page.lXResolution : 300;
    const int32_t yres = page.lYResolution > 0 ? page.lYResolution : 300;
    a.cx = cellPixels(xres);
    a.cy = cellPixels(yres);
    a.across = (a.right - a.left + a.cx - 1) / a.cx;
    a.down = (a.bottom - a.top + a.cy - 1) / a.cy;
    // Cells a mark must span: a mark touching k cells may span little more
    // than k - 1 of them.
    const auto need = [&](int32_t resolution, int32_t cell) {
        return std::max<int32_t>(2, int32_t(std::ceil(minMm * resolution / 25.4 / cell)));
    };
    std::vector<uint8_t> grid;
    // Without the memory to look, the page is kept.
    if (!tryAssign(grid, size_t(a.across) * size_t(a.down), kClear))
        return true;
    try {
        if (kind == PageKind::Bilevel)
            darkCellsOfBits(page, a, grid);
        else
            darkCellsOfGray(page, a, kind == PageKind::Rgb24 ? 3 : 1, grid);
        return holdsLargeGroup(grid, a.across, a.down, need(xres, a.cx), need(yres, a.cy));
    } catch (const std::bad_alloc&) {
        return true;
    }
}

} // namespace Kdi::Rasto::Analysis
