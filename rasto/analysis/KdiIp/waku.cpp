/*
 * Locates the content of a scanned page and masks or crops it. The run-length searches work on bit
 * lines whose set bits are background: a line becomes a run list, short runs are filtered out, and
 * the outer edges remain. Rows found this way are marked in a second bit line that runs down the
 * page and goes through the same search. The frame search instead thresholds block means and
 * narrows a rectangle of cells. Results go into the caller's record. Outlines are heap arrays
 * owned by that record: bOutline marks them present, masking detects them if absent, and
 * ReleaseOutline frees them.
 */
#include "analysis/KdiIp/waku.h"
#include "frame/AnswerCode.h"

#include "analysis/KdiIp/AnalysisPage.h"
#include "filters/KdiIp/BinalizeHandle.h"
#include "frame/LastError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

using namespace Kdi::Rasto::Analysis;

namespace {

// A run list: pairs of a background (set) run followed by a content (clear)
// run. Lengths are 32 bits wide so that columns of long pages fit.
struct tagBWT {
    // Either length may be 0: a line that starts with content has set 0 in its first pair, and one
    // that ends in background has clear 0 in its last.
    uint32_t set;
    uint32_t clear;
};
using RunList = std::vector<tagBWT>;

// Runs of the eight pixels of each byte value, background run first.
struct BWLen {
    // Even, so that entries pair up. The worst case is 0x55: an empty background run, eight runs
    // of one pixel and a closing 0 make the ten entries that length has room for.
    int32_t count;
    uint16_t length[10];
};

constexpr std::array<BWLen, 256> MakeBWLenTable() {
    std::array<BWLen, 256> table{};
    for (int v = 0; v < 256; ++v) {
        BWLen e{};
        bool set = true;
        uint16_t run = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const bool pixel = (v >> bit) & 1;
            // When the top pixel is clear this fires at once and stores a run of 0, which keeps
            // the background run first. Even indexes are therefore background and odd ones
            // content, as MakeBWLenData assumes.
            if (pixel != set) {
                e.length[e.count++] = run;
                run = 0;
                set = pixel;
            }
            ++run;
        }
        e.length[e.count++] = run;
        // A byte that ends in background gets an empty content run, so 0xFF becomes 8, 0.
        if (e.count % 2 != 0)
            e.length[e.count++] = 0;
        table[size_t(v)] = e;
    }
    return table;
}

constexpr std::array<BWLen, 256> BWLenTable = MakeBWLenTable();
static_assert(BWLenTable[0x00].count == 2 && BWLenTable[0x00].length[0] == 0 &&
              BWLenTable[0x00].length[1] == 8);
static_assert(BWLenTable[0xFF].count == 2 && BWLenTable[0xFF].length[0] == 8 &&
              BWLenTable[0xFF].length[1] == 0);
static_assert(BWLenTable[0x80].count == 2 && BWLenTable[0x80].length[0] == 1 &&
              BWLenTable[0x80].length[1] == 7);
static_assert(BWLenTable[0x01].count == 4 && BWLenTable[0x01].length[1] == 7 &&
              BWLenTable[0x01].length[2] == 1);
static_assert(BWLenTable[0xAA].count == 8);

// Adds a run, joining it to the runs of the same kind before it.
void appendRun(RunList& runs, bool set, uint32_t n) {
    // The table's zero entries must be dropped here, or an empty background run would open a new
    // pair and split a content run that crosses a byte border. Bytes 0xF0 0x0F thus give
    // {4,8},{4,0}. The list must already hold a pair, because back() is read below.
    if (n == 0)
        return;
    if (!set)
        runs.back().clear += n;
    else if (runs.back().clear == 0)
        runs.back().set += n;
    else
        runs.push_back({n, 0});
}

// The result has at least one pair, and its lengths add up to width. DetectWidthBin counts
// positions from both ends and depends on that sum.
RunList MakeBWLenData(const uint8_t* line, int64_t width) {
    RunList runs{{0, 0}};
    const int64_t whole = width / 8;
    for (int64_t i = 0; i < whole; ++i) {
        const BWLen& e = BWLenTable[line[i]];
        for (int32_t k = 0; k < e.count; ++k)
            appendRun(runs, k % 2 == 0, e.length[k]);
    }
    // The last one to seven pixels are taken singly, so that padding bits in the final byte are
    // not counted as part of the line.
    for (int64_t x = whole * 8; x < width; ++x)
        appendRun(runs, bitAt(line, x), 1);
    return runs;
}

// Content runs shorter than t become background; then background runs
// shorter than t between two content runs become content.
void BWTDotErase(RunList& runs, uint32_t t) {
    // Rebuilding through appendRun merges an erased content run with the background on both sides.
    // With t = 5, {10,3},{4,20},{6,0} becomes {17,20},{6,0}; the total length stays the same, so
    // later positions do not shift.
    RunList kept{{0, 0}};
    for (const tagBWT& p : runs) {
        appendRun(kept, true, p.set);
        appendRun(kept, p.clear >= t ? false : true, p.clear);
    }
    runs.swap(kept);
    if (runs.size() < 3)
        return;
    kept.assign(1, runs.front());
    for (size_t i = 1; i < runs.size(); ++i) {
        // With t = 5, {10,20},{3,8},{9,30} becomes {10,31},{9,30}. The first background run and
        // the last pair pass through unchanged, so closing gaps does not move the outer edges.
        if (i + 1 < runs.size() && runs[i].set < t)
            kept.back().clear += runs[i].set + runs[i].clear;
        else
            kept.push_back(runs[i]);
    }
    runs.swap(kept);
}

// The span from the first content pixel to the last, with any background between them counted in.
struct Extent {
    int64_t x = 0;
    int64_t width = 0; // 0: no content
};

// Gives the outer edges of what survives the filter. For a line of 100 pixels with runs
// {10,70},{20,0}, x is 10, trailing is 20, last is 79 and the width is 70.
Extent DetectWidthBin(const uint8_t* line, int64_t width, uint32_t t) {
    RunList runs = MakeBWLenData(line, width);
    BWTDotErase(runs, t);
    // A single pair without content means the whole line is background, or became so when its
    // short content runs were erased.
    if (runs.size() == 1 && runs[0].clear == 0)
        return {};
    const int64_t x = runs.front().set;
    // Background after the last content is present just when the last pair has no content run;
    // otherwise the content reaches the line's end.
    const int64_t trailing = runs.back().clear == 0 ? runs.back().set : 0;
    const int64_t last = width - trailing - 1;
    // A span of a single pixel is also reported as no content.
    if (x >= last)
        return {};
    return {x, last - x + 1};
}

// Minimum run lengths in pixels from the record (2 mm unless given).
uint32_t minimumRun(uint32_t size, int32_t micronX, int32_t micronY, int32_t xres, int32_t yres) {
    constexpr int64_t kDefaultMicron = 2000;
    // The second term is the same length at 100 dots per inch, a floor for low resolutions. 2000
    // micrometres give 15 pixels at 200 dpi, but at 50 dpi the floor of 7 replaces 3.
    const auto pixels = [](int64_t micron, int64_t res) {
        return std::max(micron * res / 25400, micron / 254);
    };
    int64_t mx, my;
    // The record's minimum fields are used from size 36 on; a smaller record gets 2 mm at the
    // image's resolution, without the 100 dpi floor.
    if (size >= 36) {
        mx = pixels(micronX == 0 ? kDefaultMicron : micronX, xres);
        my = pixels(micronY == 0 ? kDefaultMicron : micronY, yres);
    } else {
        mx = int64_t(xres) * 20 / 254;
        my = int64_t(yres) * 20 / 254;
    }
    // One threshold serves both directions, so the larger wins. The clamp turns a negative result
    // into 0 before the unsigned cast, which would otherwise wrap to a huge run length; with 0 no
    // content run is erased.
    return uint32_t(std::clamp<int64_t>(std::max(mx, my), 0, UINT32_MAX));
}

uint32_t minimumRun(const tagDETWAKUINFO& info, const tagKDIIMAGEINFO& image) {
    return minimumRun(info.ulSize, info.lMinXMicron, info.lMinYMicron, image.lXResolution,
                      image.lYResolution);
}

// A record below 40 bytes yields 0, which lies outside 1 to 255 and so selects the default level
// in Binalise and Gray2Bin.
int32_t levelOf(const tagDETWAKUINFO& info) {
    return info.ulSize >= 40 ? info.lLevel : 0;
}

// Dark pixels of a gray or colour page as set bits: a fixed slice for gray
// (90 unless the level is 1 to 255), black where all samples are below the
// level for colour (75 unless given).
bool Binalise(BitImage& out, const tagKDIIMAGEINFO& image, int32_t level) {
    const bool gray = image.lSpp == 1;
    const int32_t slice = level >= 1 && level <= 255 ? level : gray ? 90 : 75;
    return binarisePage(out, image, gray ? kBinSlice : kBinLumeno, slice, slice);
}

// Turns ink-set bits into the background-set form that the run lists need. Padding bits are
// flipped as well, but MakeBWLenData stops at the line's width and does not read them.
void invert(BitImage& bits) {
    tagKDIIMAGEINFO* info = bits.info();
    for (uint32_t i = 0; i < info->tImageSize; ++i)
        info->pImg[i] = static_cast<uint8_t>(~info->pImg[i]);
}

// The 1-bit background map of a page: the page itself when it is 1-bit, a
// thresholded and inverted copy of a gray or colour page. Null with the
// last-error word set otherwise.
const tagKDIIMAGEINFO* backgroundMap(tagKDIIMAGEINFO& image, BitImage& copy, int32_t level, bool colourToo) {
    const PageKind kind = pageKind(image);
    if (kind == PageKind::Bilevel)
        return &image;
    // colourToo lets a caller admit 24-bit pages: detectWidth does, DetectOutline does not.
    if (kind != PageKind::Gray8 && !(colourToo && kind == PageKind::Rgb24)) {
        IpSetLastError(kWakuUnsupported);
        return nullptr;
    }
    if (!Binalise(copy, image, level)) {
        IpSetLastError(kKdiNotEnoughMemory);
        return nullptr;
    }
    invert(copy);
    // The pointer refers to memory held by copy, so the caller's BitImage must outlive its use.
    // For a 1-bit page copy stays unused and the caller's own image is returned.
    return copy.info();
}

// A map of `bits` bits, all background.
std::vector<uint8_t> backgroundLine(int64_t bits) {
    // Callers clear a bit per row that has content and pass the result to DetectWidthBin as if it
    // were an image line, so the same filter works down the page.
    return std::vector<uint8_t>(size_t((bits + 7) / 8), 0xFF);
}

// The highest bit of a byte is the first position, matching the order in MakeBWLenTable: i = 10
// clears 0x20 in byte 1.
void clearBit(std::vector<uint8_t>& map, int64_t i) {
    map[size_t(i >> 3)] = static_cast<uint8_t>(map[size_t(i >> 3)] & ~(0x80u >> (i & 7)));
}

// The returned pointer points into the caller's record; nothing is allocated and nothing has to be
// freed.
int32_t* writeExtent(tagDETWAKUINFO* info, int64_t x, int64_t y, int64_t w, int64_t h) {
    info->lX = int32_t(x);
    info->lY = int32_t(y);
    info->lWidth = int32_t(w);
    info->lHeight = int32_t(h);
    return &info->lX;
}

// Must pass before other fields are touched. Size 20 is the minimum, and further fields come into
// use at 28, 36 and 40 bytes.
bool validRequest(const tagDETWAKUINFO* info) {
    if (info == nullptr || info->ulSize < 20) {
        IpSetLastError(kWakuBadRequest);
        return false;
    }
    return true;
}

// --- frame of the content --------------------------------------------------

// Reduction factor by resolution: the content is looked for in blocks of
// about 4 mm.
int32_t reductionFactor(int32_t resolution) {
    // Matching is exact, so a resolution such as 250 yields 0 and detectWaku refuses the page. A
    // resolution of 0 is treated like 300. At 300 dpi 48 pixels are 4.06 mm.
    constexpr std::pair<int32_t, int32_t> kFactors[] = {{75, 12},    {100, 16}, {150, 24}, {200, 32},
                                                        {240, 40},   {300, 48}, {400, 64}, {600, 96},
                                                        {1200, 192}, {0, 48}};
    for (const auto& [res, factor] : kFactors)
        if (res == resolution)
            return factor;
    return 0;
}

// The reduced ink map, one byte per cell, 1 for ink.
class CImageInfoDetect {
public:
    // Dimensions in cells, not pixels. They must be set, and cell sized to match, before at() is
    // used, since it computes a row-major index without a range test.
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> cell;

    uint8_t& at(int32_t x, int32_t y) { return cell[size_t(y) * size_t(width) + size_t(x)]; }

    // Windows of n + 1 cells along a row (step 1) or a column (step width):
    // closing sets the inner cells between two ink ends, opening clears
    // those between two empty ends. Repeated until nothing changes.
    void Filter() {
        // Closing must come before opening. Along a row, 0 1 0 1 0 closes to 0 1 1 1 0 and
        // survives, whereas opening first would clear both ink cells. Window 2 handles gaps or
        // specks of one cell, window 3 those of up to two.
        for (int32_t n : {2, 3}) {
            filterUntilStable(n, true);
            filterUntilStable(n, false);
        }
    }

    struct Block {
        int32_t start = 0;
        int32_t length = 0;
        // One past the last row or column, so Marge can subtract start to get the length.
        int32_t End() const { return start + length; }
        // Takes in the gap between the two blocks. An empty block would pull start to 0, so
        // detectBlock merges only blocks whose length passed its three-quarter test and is
        // therefore not 0.
        void Marge(const Block& other) {
            const int32_t end = std::max(End(), other.End());
            start = std::min(start, other.start);
            length = end - start;
        }
    };

    // The longest run of rows (or columns) of the rectangle holding more
    // than five ink cells, joined with the next longest ones of nearly its
    // length; length 0 when there is none.
    Block detectBlock(const Kdi::tagRECT& r, bool rows) {
        std::array<Block, 4> longest{};
        Block current;
        const auto close = [&] {
            if (current.length == 0)
                return;
            // Insertion keeps the list in falling order of length. The strict comparison leaves
            // the earlier of two equally long runs in front.
            for (size_t i = 0; i < longest.size(); ++i)
                if (current.length > longest[i].length) {
                    for (size_t j = longest.size() - 1; j > i; --j)
                        longest[j] = longest[j - 1];
                    longest[i] = current;
                    break;
                }
            current = {};
        };
        const int32_t first = rows ? r.top : r.left;
        // right and bottom hold a width and a height here, so the end is start plus size.
        const int32_t end = first + (rows ? r.bottom : r.right);
        for (int32_t i = first; i < end; ++i) {
            int32_t ink = 0;
            if (rows)
                for (int32_t x = r.left; x < r.left + r.right; ++x)
                    ink += at(x, i);
            else
                for (int32_t y = r.top; y < r.top + r.bottom; ++y)
                    ink += at(i, y);
            // A rectangle of five cells or fewer across can hold no such row or column, and the
            // result then has length 0.
            if (ink > 5) {
                if (current.length == 0)
                    current.start = i;
                ++current.length;
            } else {
                close();
            }
        }
        // A run that reaches the rectangle's edge has no sparse line after it to end it, so it is
        // stored here.
        close();
        Block best = longest[0];
        // A block longer than three quarters of the longest counts as part of the content. Lengths
        // 20, 16, 16 merge all three (64 > 60), while 20, 16, 10 merge just the first two.
        if (4 * int64_t(longest[2].length) > 3 * int64_t(best.length)) {
            best.Marge(longest[1]);
            best.Marge(longest[2]);
        } else if (4 * int64_t(longest[1].length) > 3 * int64_t(best.length)) {
            best.Marge(longest[1]);
        }
        return best;
    }

private:
    bool filterPass(int32_t n, bool close, bool rows) {
        bool changed = false;
        const int32_t lines = rows ? height : width;
        const int32_t length = rows ? width : height;
        // Distance between neighbouring cells in the one-dimensional walk, so that the same loop
        // serves rows and columns.
        const size_t step = rows ? 1 : size_t(width);
        for (int32_t l = 0; l < lines; ++l) {
            uint8_t* p = rows ? &at(0, l) : &at(l, 0);
            // The bound keeps the window's far end inside the line; a line of n cells or fewer is
            // left as it is.
            for (int32_t i = 0; i + n < length; ++i) {
                uint8_t* w = p + size_t(i) * step;
                // Serves both as the value required at the two ends and as the value written
                // between them. Changes are made in place, so later windows of the same pass see
                // them.
                const uint8_t end = close ? 1 : 0;
                if (w[0] != end || w[size_t(n) * step] != end)
                    continue;
                for (int32_t k = 1; k < n; ++k)
                    if (w[size_t(k) * step] != end) {
                        w[size_t(k) * step] = end;
                        changed = true;
                    }
            }
        }
        return changed;
    }

    // This ends because one call works in one direction: closing only turns cells to 1 and opening
    // only to 0, so there is a limit to the changes.
    void filterUntilStable(int32_t n, bool close) {
        bool changed = true;
        while (changed) {
            // The two results are stored before they are combined. Joining the calls with || would
            // skip the column pass whenever the row pass changed something.
            const bool h = filterPass(n, close, true);
            const bool v = filterPass(n, close, false);
            changed = h || v;
        }
    }
};

// Rounded means of s x s blocks, clipped at the right and bottom edges.
std::vector<uint8_t> reduce(const tagKDIIMAGEINFO& image, int32_t s, int32_t rw, int32_t rh) {
    std::vector<uint8_t> out(size_t(rw) * size_t(rh));
    // Sums for one row of blocks, so the image is read once from top to bottom.
    std::vector<uint64_t> sums(static_cast<size_t>(rw));
    for (int32_t by = 0; by < rh; ++by) {
        std::fill(sums.begin(), sums.end(), 0);
        const int32_t y0 = by * s, y1 = std::min(image.lHeight, y0 + s);
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t* line = lineOf(image, y);
            for (int32_t x = 0; x < image.lWidth; ++x)
                sums[size_t(x / s)] += line[x];
        }
        for (int32_t bx = 0; bx < rw; ++bx) {
            // Edge blocks are averaged over the pixels they really cover: with s = 48 and a width
            // of 100, the third block is 4 wide. rw and rh must be rounded-up quotients, as
            // detectWaku computes them, so that no block is empty and the division below has a
            // nonzero divisor.
            const int64_t cells = int64_t(std::min(image.lWidth, (bx + 1) * s) - bx * s) * (y1 - y0);
            out[size_t(by) * size_t(rw) + size_t(bx)] =
                uint8_t((sums[size_t(bx)] + uint64_t(cells) / 2) / uint64_t(cells));
        }
    }
    return out;
}

int32_t* detectWaku(tagKDIIMAGEINFO& image, tagDETWAKUINFO* info) {
    // The horizontal resolution alone sets the block size, which is used in both directions.
    const int32_t s = reductionFactor(image.lXResolution);
    if (s == 0) {
        IpSetLastError(kWakuResolution);
        return nullptr;
    }
    if (pageKind(image) != PageKind::Gray8) {
        IpSetLastError(kWakuUnsupported);
        return nullptr;
    }
    const int32_t rw = (image.lWidth + s - 1) / s, rh = (image.lHeight + s - 1) / s;
    std::vector<uint8_t> reduced = reduce(image, s, rw, rh);
    // Borrows the reduced buffer without copying it, with lines of rw bytes and no padding, so the
    // vector must stay alive while Binalise reads from it.
    tagKDIIMAGEINFO small{52,
                          reduced.data(),
                          0,
                          0,
                          rw,
                          rh,
                          rw,
                          uint32_t(reduced.size()),
                          8,
                          1,
                          0,
                          image.lXResolution,
                          image.lYResolution};
    BitImage ink;
    if (!Binalise(ink, small, levelOf(*info))) {
        IpSetLastError(kKdiNotEnoughMemory);
        return nullptr;
    }
    CImageInfoDetect map;
    map.width = rw;
    map.height = rh;
    map.cell.resize(size_t(rw) * size_t(rh));
    // Set bits are ink at this point; unlike the maps from backgroundMap, this one is not
    // inverted.
    for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = 0; x < rw; ++x)
            map.at(x, y) = bitAt(ink.line(y), x) ? 1 : 0;
    map.Filter();

    // Rectangle as left, top, width, height; rows and columns alternately
    // narrow it until a direction no longer shrinks.
    Kdi::tagRECT frame{0, 0, rw, rh};
    bool rows = true;
    for (int depth = 1;; ++depth, rows = !rows) {
        const CImageInfoDetect::Block b = map.detectBlock(frame, rows);
        int32_t& start = rows ? frame.top : frame.left;
        int32_t& length = rows ? frame.bottom : frame.right;
        // A zero length in either direction marks the page as empty and is tested after the loop.
        if (b.length == 0) {
            length = 0;
            break;
        }
        // The first pass over rows is kept whatever its result, because columns have not been
        // tried yet. From then on a pass must shorten its direction, which also ends the loop.
        // Rows are worth counting again after columns shrink, since ink outside the narrower frame
        // no longer counts.
        if (depth >= 2 && b.length >= length)
            break;
        start = b.start;
        length = b.length;
    }
    // No content gives null with a zeroed extent, and no error code is set here as it is for the
    // failures above.
    if (frame.right <= 0 || frame.bottom <= 0) {
        writeExtent(info, 0, 0, 0, 0);
        if (info->ulSize >= 28)
            info->lZero1 = info->lZero2 = 0;
        return nullptr;
    }
    // The frame runs from the middle of the first cell to the middle of the last. With s = 48,
    // left 2 and right 10, x is 120 and w is 432, ending at 552, the middle of cell 11.
    const int64_t x = std::max<int64_t>(int64_t(s) * frame.left + s / 2, 0);
    const int64_t y = std::max<int64_t>(int64_t(s) * frame.top + s / 2, 0);
    const int64_t w = std::min<int64_t>(int64_t(s) * (frame.right - 1), image.lWidth);
    const int64_t h = std::min<int64_t>(int64_t(s) * (frame.bottom - 1), image.lHeight);
    if (info->ulSize >= 28)
        info->lZero1 = info->lZero2 = 0;
    return writeExtent(info, x, y, w, h);
}

// --- extent of the content --------------------------------------------------

int32_t* detectWidth(tagKDIIMAGEINFO& image, tagDETWAKUINFO* info) {
    // Owns the bits that map refers to for gray and colour pages, so it is declared here and lives
    // until the function returns.
    BitImage copy;
    const tagKDIIMAGEINFO* map = backgroundMap(image, copy, levelOf(*info), true);
    if (map == nullptr)
        return nullptr;
    const uint32_t t = minimumRun(*info, image);
    const int64_t width = map->lWidth, height = map->lHeight;
    constexpr int64_t kNone = -1;
    // First and last content column of a row, or -1 for a row without content. Storing them lets
    // the column search below work without reading the image again.
    std::vector<int64_t> left(size_t(height), kNone), right(size_t(height), kNone);
    std::vector<uint8_t> rowMap = backgroundLine(height);
    for (int64_t r = 0; r < height; ++r) {
        const Extent e = DetectWidthBin(lineOf(*map, r), width, t);
        if (e.width > 0) {
            left[size_t(r)] = e.x;
            right[size_t(r)] = e.x + e.width - 1;
            clearBit(rowMap, r);
        }
    }
    // Whether the rows reaching column i (from the left, or from the right)
    // hold content down the page. Both grow with the rows they take in, so
    // the edge is found by bisection.
    std::vector<uint8_t> columnMap;
    const auto found = [&](int64_t i, bool fromLeft) {
        columnMap = backgroundLine(height);
        // The test against kNone is needed for the left side, where -1 <= i would count empty rows
        // as content.
        for (int64_t r = 0; r < height; ++r)
            if (left[size_t(r)] != kNone && (fromLeft ? left[size_t(r)] <= i : right[size_t(r)] >= i))
                clearBit(columnMap, r);
        return DetectWidthBin(columnMap.data(), height, t).width > 0;
    };
    int64_t lo = 0, hi = width; // first column with content from the left, width if none
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (found(mid, true))
            hi = mid;
        else
            lo = mid + 1;
    }
    const int64_t leftEdge = lo;
    lo = -1;
    hi = width - 1; // last column with content from the right, -1 if none
    while (lo < hi) {
        // The midpoint rounds up because lo = mid is one of the steps. With lo = 4 and hi = 5,
        // rounding down would give 4 again and the loop would not end.
        const int64_t mid = hi - (hi - lo) / 2;
        if (found(mid, false))
            lo = mid;
        else
            hi = mid - 1;
    }
    const int64_t rightEdge = lo;
    const Extent rowsWithContent = DetectWidthBin(rowMap.data(), height, t);
    // The horizontal extent is dropped when no column qualifies or the edges fail to enclose a
    // span; the vertical one is written independently of that.
    const bool across = leftEdge < width && leftEdge < rightEdge;
    // Unlike detectWaku, a page without content still yields the pointer, with zeros in the four
    // fields; null stands for failure.
    return writeExtent(info, across ? leftEdge : 0, rowsWithContent.x, across ? rightEdge - leftEdge + 1 : 0,
                       rowsWithContent.width);
}

// One line as a background map: a 1-bit line as it is, an 8-bit line with
// pixels below the level (80 unless 1 to 255) as background.
std::vector<uint8_t> Gray2Bin(const uint8_t* line, int64_t width, int32_t level) {
    // Dark pixels become background here, the opposite of backgroundMap, where they become
    // content. The comparison below is strict, so at the default level a pixel of 80 is content.
    const int32_t slice = level >= 1 && level <= 255 ? level : 80;
    std::vector<uint8_t> bits((size_t(width) + 7) / 8, 0);
    for (int64_t x = 0; x < width; ++x)
        if (line[x] < slice)
            setBit(bits.data(), x);
    return bits;
}

bool oneSampleLines(const tagKDIIMAGEINFO* image) {
    // Colour lines are refused because Gray2Bin reads one byte per pixel. A missing image is
    // reported the same way.
    const PageKind k = image == nullptr ? PageKind::None : pageKind(*image);
    if (k != PageKind::Bilevel && k != PageKind::Gray8) {
        IpSetLastError(kWakuUnsupported);
        return false;
    }
    return true;
}

// y is not tested here; callers pass row 0 or a fraction of the page height.
Extent lineExtent(const tagKDIIMAGEINFO& image, const tagDETWAKUINFO& info, int64_t y) {
    const uint32_t t = minimumRun(info, image);
    const uint8_t* line = lineOf(image, y);
    if (image.lBps == 1)
        return DetectWidthBin(line, image.lWidth, t);
    const std::vector<uint8_t> bits = Gray2Bin(line, image.lWidth, levelOf(info));
    return DetectWidthBin(bits.data(), image.lWidth, t);
}

// --- outline ----------------------------------------------------------------

using Points = std::vector<Kdi::tagPOINT>;

// Windows of m consecutive points, each replaced by its point of median x.
Points MedianOutline(const Points& points, size_t m) {
    Points out;
    // Windows do not overlap, so points stay in row order and the outline shrinks to one point per
    // window. Twelve points with m = 5 give three, the last from a window of two.
    for (size_t i = 0; i < points.size(); i += m) {
        Points window(points.begin() + long(i), points.begin() + long(std::min(points.size(), i + m)));
        std::sort(window.begin(), window.end(), [](const Kdi::tagPOINT& a, const Kdi::tagPOINT& b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
        // The whole point is kept, so its row still belongs to its column. In a window with x
        // values 40, 41 and 300 the stray 300 is dropped and 41 stays.
        out.push_back(window[window.size() / 2]);
    }
    return out;
}

// The outer hull of a chain of points ordered by row: the ends stay, and so
// does every point lying farther outside the chord of its sub-chain than any
// other (to the left for a left outline, to the right for a right one).
Points TraceOutline(const Points& points, bool leftSide) {
    if (points.size() <= 2)
        return points;
    std::vector<bool> keep(points.size(), false);
    keep.front() = keep.back() = true;
    // A stack of index ranges takes the place of recursion. The ranges share their end points, and
    // their order does not matter since the result is read from keep.
    std::vector<std::pair<size_t, size_t>> chains{{0, points.size() - 1}};
    while (!chains.empty()) {
        const auto [i, j] = chains.back();
        chains.pop_back();
        const Kdi::tagPOINT& a = points[i];
        const Kdi::tagPOINT& b = points[j];
        const double dy = double(b.y) - a.y;
        // Columns per row, because the chain runs down the page; a chain within one row gets slope
        // 0 instead of a division by zero.
        const double slope = dy == 0 ? 0.0 : (double(b.x) - a.x) / dy;
        // 0 means no point found; k starts at i + 1, so index 0 cannot be a candidate.
        size_t best = 0;
        int64_t bestMeasure = a.x;
        for (size_t k = i + 1; k < j; ++k) {
            // The point's column with the chord's slant taken out, so a point on the chord
            // measures a.x. With a = (100,0) and b = (120,10), the point (105,5) gives 105 - 10 =
            // 95 and lies 5 outside a left chord. Rounding ignores bulges of less than half a
            // pixel.
            const int64_t m = int64_t(points[k].x) - std::llround((double(points[k].y) - a.y) * slope);
            if (leftSide ? m < bestMeasure : m > bestMeasure) {
                bestMeasure = m;
                best = k;
            }
        }
        // Both new chains are shorter than the one they replace, so the work ends; a chain with no
        // point outside its chord is dropped.
        if (best != 0) {
            keep[best] = true;
            chains.push_back({i, best});
            chains.push_back({best, j});
        }
    }
    Points out;
    for (size_t k = 0; k < points.size(); ++k)
        if (keep[k])
            out.push_back(points[k]);
    return out;
}

// The array passes to the record and must be freed with delete[], as ReleaseOutline does. Null
// reports a failed allocation, which the caller has to test.
Kdi::tagPOINT* handOver(const Points& points) {
    auto* out = new (std::nothrow) Kdi::tagPOINT[points.size()];
    if (out != nullptr)
        std::copy(points.begin(), points.end(), out);
    return out;
}

int failOutline(int code) {
    IpSetLastError(code);
    return -1;
}

int detectOutlineBin(const tagKDIIMAGEINFO& map, tagDETOUTLINEINFO* info) {
    const int64_t width = map.lWidth, height = map.lHeight;
    // The 36 is passed as the record size so that the outline record's own minimums are used; a
    // zero still means 2 mm.
    const uint32_t t =
        minimumRun(36, info->lMinXMicron, info->lMinYMicron, map.lXResolution, map.lYResolution);
    Points leftPts(size_t(height), {-1, -1}), rightPts(size_t(height), {-1, -1});
    std::vector<uint8_t> rowMap = backgroundLine(height);
    for (int64_t r = 0; r < height; ++r) {
        const Extent e = DetectWidthBin(lineOf(map, r), width, t);
        if (e.width > 0) {
            leftPts[size_t(r)] = {int32_t(e.x), int32_t(r)};
            rightPts[size_t(r)] = {int32_t(e.x + e.width - 1), int32_t(r)};
            clearBit(rowMap, r);
        }
    }
    // Filtering down the page drops isolated strips of rows at the top and bottom that are shorter
    // than the threshold.
    const Extent rows = DetectWidthBin(rowMap.data(), height, t);
    const auto PackOutline = [&](const Points& all) {
        Points kept;
        // Rows inside the extent may still be empty, since short gaps were bridged or longer ones
        // enclosed; their -1 points must not enter the outline.
        for (int64_t r = rows.x; r < rows.x + rows.width; ++r)
            if (all[size_t(r)].x >= 0)
                kept.push_back(all[size_t(r)]);
        return kept;
    };
    Points l = PackOutline(leftPts), r = PackOutline(rightPts);
    if (info->ulFlags & 1) {
        // Window of 600 micrometres in rows, rounded and at least 3: at 300 dpi it is 7, at 200
        // dpi 5.
        const size_t m = size_t(std::max<int64_t>(3, (int64_t(map.lXResolution) * 600 + 12700) / 25400));
        l = MedianOutline(l, m);
        r = MedianOutline(r, m);
    }
    l = TraceOutline(l, true);
    r = TraceOutline(r, false);
    // No content gives -1 with the last-error word at 0, which tells it apart from a real failure.
    if (l.empty() || r.empty())
        return failOutline(0);
    Kdi::tagPOINT* pl = handOver(l);
    Kdi::tagPOINT* pr = handOver(r);
    // If one allocation failed the other must be released; delete[] on null does nothing, so both
    // can be passed.
    if (pl == nullptr || pr == nullptr) {
        delete[] pl;
        delete[] pr;
        return failOutline(kKdiNotEnoughMemory);
    }
    // The record is written only after both arrays exist, so a failure leaves its pointers and
    // flag as they were.
    info->pLeft = pl;
    info->lLeftCount = int32_t(l.size());
    info->pRight = pr;
    info->lRightCount = int32_t(r.size());
    info->bOutline = 1;
    return 0;
}

// A record that already holds an outline is refused, because detection would overwrite its
// pointers and lose the arrays. ReleaseOutline resets the flag.
bool validOutlineRequest(const tagDETOUTLINEINFO* info) {
    return info != nullptr && info->ulSize >= kDetOutlineInfoSize && info->bOutline == 0;
}

// --- masking ----------------------------------------------------------------

// Columns [x0, x1] of rows y0 to y1 set to the fill value (white).
void FillBits(uint8_t* line, int64_t x0, int64_t x1, bool on) {
    // Both ends are included, and x0 > x1 fills nothing; BitStepCopy relies on that for a width of
    // 0.
    for (int64_t x = x0; x <= x1; ++x) {
        const uint8_t bit = uint8_t(0x80u >> (x & 7));
        line[x >> 3] = on ? uint8_t(line[x >> 3] | bit) : uint8_t(line[x >> 3] & ~bit);
    }
}

void fillSpan(const tagKDIIMAGEINFO& image, int64_t y, int64_t x0, int64_t x1, uint8_t fill) {
    // Trapezoid bounds may lie outside the page after a margin shift, so clipping here is what
    // keeps the writes within the line.
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, image.lWidth - 1);
    if (y < 0 || y >= image.lHeight || x0 > x1)
        return;
    if (image.lBps == 1) {
        FillBits(kdiLine(image, y, 0), x0, x1, fill != 0);
    } else if (image.ulRGBOrder == 1) {
        // Samples in separate planes need one fill per plane at the same columns. In the
        // interleaved branch below, columns 10 to 19 with three samples are bytes 30 to 59.
        for (int64_t p = 0; p < image.lSpp; ++p)
            std::memset(kdiLine(image, y, p) + x0, fill, size_t(x1 - x0 + 1));
    } else {
        const int64_t spp = image.lSpp;
        std::memset(kdiLine(image, y, 0) + x0 * spp, fill, size_t((x1 - x0 + 1) * spp));
    }
}

// Rows y0..y1 between the left bound (xl0 at y0 to xl1 at y1) and the right
// bound, both straight; clipped to the image.
void FillTrapezoid(const tagKDIIMAGEINFO& image, int64_t y0, int64_t y1, double xl0, double xl1, double xr0,
                   double xr1, uint8_t fill) {
    for (int64_t y = std::max<int64_t>(y0, 0); y <= std::min<int64_t>(y1, image.lHeight - 1); ++y) {
        // The fraction is taken from the unclipped y0, so cutting rows off at the page edge does
        // not change the slant. A single row uses the starting bounds, and y1 < y0 draws nothing.
        const double f = y1 == y0 ? 0.0 : double(y - y0) / double(y1 - y0);
        fillSpan(image, y, std::llround(xl0 + (xl1 - xl0) * f), std::llround(xr0 + (xr1 - xr0) * f), fill);
    }
}

void maskSide(const tagKDIIMAGEINFO& image, const Kdi::tagPOINT* p, int32_t count, bool leftSide,
              int64_t margin, uint8_t fill) {
    const int64_t lastColumn = image.lWidth - 1;
    for (int32_t i = 0; i < count; ++i) {
        // The last point is paired with itself, so an outline of one point still masks its row.
        const Kdi::tagPOINT a = p[i], b = p[std::min(i + 1, count - 1)];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const double len = std::hypot(dx, dy);
        // Normal towards the content: to the right of a left outline.
        const double nx = len == 0 ? 1.0 : dy / len, ny = len == 0 ? 0.0 : -dx / len;
        // Shifts the segment towards the content by margin pixels; the sign flips for a right
        // outline. With dx = 3, dy = 4 and margin 10, a left segment moves 8 columns right and 6
        // rows up.
        const int64_t ox = std::llround((leftSide ? 1 : -1) * double(margin) * nx);
        const int64_t oy = std::llround((leftSide ? 1 : -1) * double(margin) * ny);
        // The shifted outline's own column is left unfilled: the left mask stops one column before
        // it and the right mask starts one after.
        const double ax = double(a.x + ox), bx = double(b.x + ox);
        if (leftSide)
            FillTrapezoid(image, a.y + oy, b.y + oy, 0, 0, ax - 1, bx - 1, fill);
        else
            FillTrapezoid(image, a.y + oy, b.y + oy, ax + 1, bx + 1, double(lastColumn), double(lastColumn),
                          fill);
    }
}

// --- rectangle copies -------------------------------------------------------

void BitStepCopy(uint8_t* dst, int64_t dx, const uint8_t* src, int64_t sx, int64_t width) {
    // Whole bytes can be copied only when both offsets and the width are multiples of 8; otherwise
    // neighbouring pixels in shared bytes would be overwritten. Source and target must not
    // overlap.
    if (dx % 8 == 0 && sx % 8 == 0 && width % 8 == 0) {
        std::memcpy(dst + dx / 8, src + sx / 8, size_t(width / 8));
        return;
    }
    // The target is cleared first because the loop below only sets bits, and old set pixels would
    // otherwise remain.
    FillBits(dst, dx, dx + width - 1, false);
    for (int64_t i = 0; i < width; ++i)
        if (bitAt(src, sx + i))
            setBit(dst, dx + i);
}

} // namespace

// Checks the request and the image, and keeps exceptions inside.
template <class Detect> int32_t* extentEntry(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info, Detect detect) {
    // Cleared at the start so that a code left by an earlier call is not taken for this one's.
    IpSetLastError(0);
    if (!validRequest(info))
        return nullptr;
    if (image == nullptr) {
        IpSetLastError(kWakuUnsupported);
        return nullptr;
    }
    return Kdi::Rasto::answerCode([&]() -> int32_t* { return detect(*image, info); },
                                  [](int code) -> int32_t* {
                                      IpSetLastError(code);
                                      return nullptr;
                                  });
}

extern "C" int32_t* DetectWaku(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info) {
    return extentEntry(image, info, detectWaku);
}

extern "C" int32_t* DetectWidth(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info) {
    return extentEntry(image, info, detectWidth);
}

int32_t* DetectLineWidth(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info) {
    IpSetLastError(0);
    if (!validRequest(info) || !oneSampleLines(image))
        return nullptr;
    const Extent e = lineExtent(*image, *info, 0);
    info->lX = int32_t(e.x);
    // lWidth receives the last content column here, not a count: x = 10 with width 70 stores 79.
    // lY and lHeight are not written.
    info->lWidth = e.width > 0 ? int32_t(e.x + e.width - 1) : 0;
    return &info->lX;
}

int32_t* DetectLinesWidth(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info) {
    IpSetLastError(0);
    if (!validRequest(info) || !oneSampleLines(image))
        return nullptr;
    int64_t smallestLeft = INT64_MAX, largestWidth = 0;
    // Samples three rows at the middles of the page's thirds: for a height of 600, rows 100, 300
    // and 500.
    for (const int64_t sixth : {1, 3, 5}) {
        const Extent e = lineExtent(*image, *info, int64_t(image->lHeight) * sixth / 6);
        if (e.width > e.x) {
            smallestLeft = std::min(smallestLeft, e.x);
            largestWidth = std::max(largestWidth, e.width);
        }
    }
    // INT64_MAX is still there when none of the three rows qualified; the caller then gets zeros
    // through a valid pointer.
    if (smallestLeft == INT64_MAX) {
        info->lX = info->lWidth = 0;
        return &info->lX;
    }
    info->lX = int32_t(std::max<int64_t>(smallestLeft, 0));
    info->lWidth = int32_t(std::min<int64_t>(largestWidth - smallestLeft + 1, image->lWidth - 1));
    return &info->lX;
}

int DetectOutlineBin(tagKDIIMAGEINFO* image, tagDETOUTLINEINFO* info) {
    IpSetLastError(0);
    if (!validOutlineRequest(info) || image == nullptr || pageKind(*image) != PageKind::Bilevel)
        return failOutline(kWakuBadRequest);
    // The vectors used during detection may throw, but the arrays are handed to the record only
    // after that work, so nothing is held when this catch runs.
    try {
        return detectOutlineBin(*image, info);
    } catch (const std::bad_alloc&) {
        return failOutline(kKdiNotEnoughMemory);
    }
}

int DetectOutline(tagKDIIMAGEINFO* image, tagDETOUTLINEINFO* info) {
    IpSetLastError(0);
    if (!validOutlineRequest(info) || image == nullptr)
        return failOutline(kWakuBadRequest);
    const PageKind kind = pageKind(*image);
    if (kind == PageKind::Bilevel)
        return DetectOutlineBin(image, info);
    if (kind != PageKind::Gray8)
        return failOutline(kWakuUnsupported);
    BitImage copy;
    if (backgroundMap(*image, copy, info->lLevel, false) == nullptr)
        return IpGetLastError() == kKdiNotEnoughMemory ? kKdiNotEnoughMemory : -1;
    // Outline points are copied values, so the record stays valid after the thresholded copy is
    // destroyed on return.
    return DetectOutlineBin(copy.info(), info);
}

void ReleaseOutline(tagDETOUTLINEINFO* info) {
    if (info == nullptr || info->ulSize < kDetOutlineInfoSize)
        return;
    // Runs whatever bOutline says, so the pointers must be null or come from detection. Setting
    // them to null afterwards makes a second call free nothing, and clearing bOutline lets the
    // record be used for detection again.
    delete[] info->pLeft;
    delete[] info->pRight;
    info->pLeft = info->pRight = nullptr;
    info->lLeftCount = info->lRightCount = 0;
    info->bOutline = 0;
}

int ImageMask(tagKDIIMAGEINFO* image, tagDETOUTLINEINFO* info) {
    IpSetLastError(0);
    if (info == nullptr || info->ulSize < kDetOutlineInfoSize || image == nullptr)
        return failOutline(kWakuBadRequest);
    // Filled layouts: 1-bit, 8-bit gray, and 24-bit colour in either order.
    const PageKind kind = pageKind(*image);
    if (kind == PageKind::None || (kind == PageKind::Unsupported && !(image->lBps == 8 && image->lSpp == 3)))
        return failOutline(kWakuUnsupported);
    // DetectOutline refuses colour pages, so for those the record must already carry an outline,
    // for example one found on a gray version of the page. An outline detected here stays in the
    // record for the caller to release.
    if (info->bOutline == 0) {
        if (const int r = DetectOutline(image, info); r != 0)
            return r;
    }
    if (info->pLeft == nullptr || info->pRight == nullptr || info->lLeftCount <= 0 || info->lRightCount <= 0)
        return failOutline(kWakuBadRequest);
    const uint8_t fill = image->lBps == 1 ? 0 : 255;
    // Only a negative lMargin has an effect and moves the mask into the content: -1000 micrometres
    // at 300 dpi give 11 pixels. Zero or a positive value masks up to the outline.
    const int64_t margin = std::max<int64_t>(-int64_t(info->lMargin), 0) * image->lXResolution / 25400;
    // Points are ordered by row, so the first and last ones of both sides bound the content
    // vertically.
    const int64_t first = std::min(info->pLeft[0].y, info->pRight[0].y);
    const int64_t last = std::max(info->pLeft[info->lLeftCount - 1].y, info->pRight[info->lRightCount - 1].y);
    const int64_t lastColumn = image->lWidth - 1;
    // The band above the content reaches margin rows into it: with first = 40 and margin 11 it
    // covers rows 0 to 50. Content that starts at row 0 gets no band, even with a margin.
    if (first != 0)
        FillTrapezoid(*image, 0, first + margin - 1, 0, 0, double(lastColumn), double(lastColumn), fill);
    if (last != image->lHeight - 1)
        FillTrapezoid(*image, last - margin, image->lHeight - 1, 0, 0, double(lastColumn), double(lastColumn),
                      fill);
    maskSide(*image, info->pLeft, info->lLeftCount, true, margin, fill);
    maskSide(*image, info->pRight, info->lRightCount, false, margin, fill);
    return 0;
}

// Returns 1 when done and 0 when refused, unlike the outline functions, where 0 is success.
int ClipView(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagCLIPVIEWINFO* info) {
    IpSetLastError(0);
    if (dst == nullptr || src == nullptr || info == nullptr || info->ulSize != kClipViewInfoSize)
        return 0;
    // Samples are copied without conversion, so depth, sample count and plane order must agree.
    if (dst->lBps != src->lBps || dst->lSpp != src->lSpp || dst->ulRGBOrder != src->ulRGBOrder)
        return 0;
    if (!kdiHoldsPixels(*dst) || !kdiHoldsPixels(*src) || (src->lBps != 1 && src->lBps != 8))
        return 0;
    const tagCLIPVIEWINFO& r = *info;
    if (r.lDstX < 0 || r.lDstY < 0 || r.lSrcX < 0 || r.lSrcX > src->lWidth || r.lSrcY < 0 ||
        r.lSrcY > src->lHeight || r.lWidth < 0 || r.lHeight < 0)
        return 0;
    // A request that runs past either image is shortened: writing at column 80 of a 100-wide
    // target with 50 asked for leaves 20. A start beyond the target gives 0, and the call then
    // succeeds without copying.
    const int64_t w = std::max<int64_t>(
        0, std::min({int64_t(r.lWidth), int64_t(dst->lWidth) - r.lDstX, int64_t(src->lWidth) - r.lSrcX}));
    const int64_t h = std::max<int64_t>(
        0, std::min({int64_t(r.lHeight), int64_t(dst->lHeight) - r.lDstY, int64_t(src->lHeight) - r.lSrcY}));
    const int64_t planes = kdiPlanes(*src);
    // Bytes from one pixel to the next within a line: the sample count when interleaved, 1 when
    // each plane is visited separately.
    const int64_t pixelBytes = src->lBps == 8 && src->ulRGBOrder == 0 ? src->lSpp : 1;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t p = 0; p < planes; ++p) {
            uint8_t* d = kdiLine(*dst, r.lDstY + y, p);
            const uint8_t* s = kdiLine(*src, r.lSrcY + y, p);
            if (src->lBps == 1)
                BitStepCopy(d, r.lDstX, s, r.lSrcX, w);
            else
                std::memcpy(d + r.lDstX * pixelBytes, s + r.lSrcX * pixelBytes, size_t(w * pixelBytes));
        }
    return 1;
}

// Crops within the image's own buffer, without allocating. Returns 0 on success and -1 when
// refused; the destination offset must be 0 because the result starts at the buffer's beginning.
int ClipViewOwnBuffer(tagKDIIMAGEINFO* image, tagCLIPVIEWINFO* info) {
    IpSetLastError(0);
    if (image == nullptr || info == nullptr || info->ulSize != kClipViewInfoSize || info->lDstX != 0 ||
        info->lDstY != 0)
        return -1;
    const PageKind kind = pageKind(*image);
    if (kind != PageKind::Gray8 && kind != PageKind::Rgb24)
        return -1;
    const tagCLIPVIEWINFO& r = *info;
    if (r.lSrcX < 0 || r.lSrcY < 0 || r.lSrcX >= image->lWidth || r.lSrcY >= image->lHeight ||
        r.lWidth <= 0 || r.lHeight <= 0)
        return -1;
    const int64_t w = std::min<int64_t>(r.lWidth, image->lWidth - r.lSrcX);
    const int64_t h = std::min<int64_t>(r.lHeight, image->lHeight - r.lSrcY);
    const int64_t pixelBytes = image->lSpp;
    // Never longer than the old lines, so every row moves towards the start.
    const int64_t sync = std::min<int64_t>(alignedLineBytes(w, 8 * pixelBytes), image->lSync);
    // Rows must go from top to bottom: a target row ends no later than the next source row begins,
    // so unread pixels are not overwritten. memmove is needed because a row may overlap its own
    // target.
    for (int64_t y = 0; y < h; ++y)
        std::memmove(image->pImg + y * sync, lineOf(*image, r.lSrcY + y) + r.lSrcX * pixelBytes,
                     size_t(w * pixelBytes));
    // The record is changed only after the moves, since lineOf finds the source rows from the old
    // layout.
    image->lWidth = int32_t(w);
    image->lHeight = int32_t(h);
    image->lSync = int32_t(sync);
    image->tImageSize = uint32_t(sync * h);
    return 0;
}

int Clip(CImageInfo& dst, CImageInfo& src, Kdi::tagRECT* rect) {
    if (rect == nullptr)
        return 0;
    // The rectangle's right and bottom are used as width and height, and the copy goes to the
    // target's top left corner.
    tagCLIPVIEWINFO r{kClipViewInfoSize, 0, 0, rect->left, rect->top, rect->right, rect->bottom};
    return ClipView(dst.Info(), src.Info(), &r);
}
