// Whether a page holds a mark of ink: a connected group of dark cells larger
// than dust. A page with only a page number, one pen stroke or a pencil line
// has few edges, yet it must not be taken for blank. What a blank sheet
// brings along is not ink: punch holes, and strips of belt or of the sheet's
// edge that run in from the page's border.
#pragma once

#include "frame/KdiImageInfo.h"

#include <cstdint>
#include <vector>

namespace Kdi::Rasto::Analysis {

// The smallest extent (mm, across or down) of a mark that counts as ink:
// below the digit of a page number at 8 pt, above dust of 1 mm.
inline constexpr double kInkMarkMm = 1.5;

// A part of a page: columns [left, right), lines [top, bottom).
struct PageBox {
    int32_t left, top, right, bottom;
};

// A page reduced to cells of about 1/75 inch, each holding its darkest gray
// level: of its gray samples, of the green samples of a colour page (where
// red and blue ink are dark too), or 0 when a pixel of a 1-bit page is set.
// The cells are gathered line by line, so a page can be reduced as its bands
// pass, and judged later (after it was binarised, say).
class InkCells {
public:
    // Cells over columns [left, right) of a page `pageWidth` pixels wide,
    // from line `top` on. False (and nothing gathered) when memory is short.
    bool start(int32_t pageWidth, int32_t left, int32_t right, int32_t top, int32_t xres, int32_t yres);
    void clear();
    // The next lines: an 8-bit gray, 24-bit colour or 1-bit image of the
    // width given to start. Other layouts, or a wrong width, stop the
    // gathering (nothing is judged from it).
    void add(const tagKDIIMAGEINFO& lines, int32_t from, int32_t to);
    // Closes the last, partial row of cells; the page is `pageHeight` lines
    // high (0: the lines gathered).
    void finish(int32_t pageHeight = 0);

    // Started, and not yet finished or stopped.
    bool gathering() const { return m_active && !m_finished; }
    // Gathered and finished.
    bool ready() const { return m_active && m_finished; }
    // Gathered over a whole page of this size, and finished.
    bool covers(int32_t width, int32_t height) const;
    // True when the dark cells inside columns [left, right) and lines
    // [top, bottom) hold a group, sides and corners touching, that spans at
    // least minMm across or down and is neither a punch hole nor a strip
    // running in from the area's border. A cell is dark well below the
    // paper, the median cell of the area. Without a mark, `others` (when
    // given) receives where the punch holes and strips lie.
    bool holdsMark(int32_t left, int32_t top, int32_t right, int32_t bottom, double minMm = kInkMarkMm,
                   std::vector<PageBox>* others = nullptr) const;

private:
    void closeRow();

    bool m_active = false, m_finished = false;
    int32_t m_pageWidth = 0, m_pageHeight = 0, m_left = 0, m_right = 0, m_top = 0, m_xres = 0, m_yres = 0;
    int m_kind = 0; // samples read per pixel: 1 gray, 3 colour, 8 pixels per byte
    int32_t m_cx = 1, m_cy = 1, m_across = 0;
    int32_t m_lines = 0; // lines added
    std::vector<uint8_t> m_cells;
    // The darkest sample of each column over the open row of cells (of a
    // 1-bit page: its bytes from m_bitFirst on, or-ed).
    std::vector<uint8_t> m_column;
    int32_t m_bitFirst = 0;
    std::vector<uint8_t> m_scratch;
    int32_t m_rowLines = 0;
};

// Each column's darkest green sample: column[x] becomes the lesser of itself
// and the green sample of pixel x of the 24-bit line `rgb`, x in [0, width).
// `next` (or null) is the line to be read after this one, fetched ahead.
void darkestGreen(uint8_t* column, const uint8_t* rgb, int32_t width, const uint8_t* next = nullptr);

// The same for a whole page at once, inside columns [left, right) and lines
// [top, bottom) (clipped to the page; other layouts hold no mark). Without
// the memory to look, the page holds a mark.
bool HoldsInkMark(const tagKDIIMAGEINFO& page, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  double minMm = kInkMarkMm, std::vector<PageBox>* others = nullptr);

} // namespace Kdi::Rasto::Analysis
