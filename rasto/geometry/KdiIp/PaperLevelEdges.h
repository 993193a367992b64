// The sheet's sides found by its level against the belt: on a light belt the
// paper is only a few levels brighter than the belt, and the shadow along the
// leading edge may be too faint for the shadow search, or missing. The page is
// streamed into cells of about 1/75 inch (averaging beats the sensor noise);
// at the page's end each side is taken where the cells first rise to paper
// level seen from the scan's border, each side's points are fitted with a
// line that ignores stray ones (text, dust), a side that leans away from the
// slant the others agree on is looked for again at theirs (a bright streak of
// the belt runs straight down the scan), and the four lines share one slant,
// which the long side edges fix best.
#pragma once

#include "geometry/KdiIp/Img.h"

#include <cstdint>
#include <vector>

class CPaperLevelEdges {
public:
    enum Side { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

    // The sheet's outline in input pixels (x to the right, y down).
    struct tagOUTLINE {
        bool found[4] = {}; // per Side: a line of enough points was fitted
        // The shared direction of the upper and lower edges, (cos, sin) in
        // input pixels: y grows by dir[1] over dir[0] columns.
        double dir[2] = {1, 0};
        // Corners; a side not found lies at the scan's border.
        double leftTop[2] = {}, rightTop[2] = {}, leftBottom[2] = {}, rightBottom[2] = {};
        // Line of the upper edge at a column, for comparison with other
        // findings; only meaningful when found[kTop].
        double topAt(double x) const;
        double bottomAt(double x) const;
        double top[2] = {}, bottom[2] = {}; // y = a * x + b as {a, b}
    };

    // Takes the whole page's geometry; false (and nothing is kept) when the
    // page has fewer than 8 bits a pixel or its cells cannot be held.
    bool initialize(const CImg::tagIMGSET& page);
    bool ready() const { return m_cellsX > 0; }
    // The band's lines, sampled as the edge search samples them.
    void add(const CImg::tagIMGSET& band);
    // The outline over the first lines lines of the page; false when no side
    // was found at all.
    bool evaluate(int32_t lines, tagOUTLINE& out) const;

    // Whether a line found some other way (its line per column, -1 where
    // none) is the sheet's edge seen from the top (or from the bottom): along
    // three quarters of the sheet's columns under it the cells just outside
    // lie darker than those just inside, which are paper. Cheap beside
    // evaluate; false where it cannot tell, which leaves the question to the
    // outline.
    bool confirmsEdge(const std::vector<int32_t>& lineAt, bool fromTop, int32_t lines) const;

private:
    // Cells rows over the first lines lines, and the level of a cell.
    int32_t rowsOver(int32_t lines) const;
    float levelPer() const;
    // The cells' noise and the least rise that stands out of it.
    double leastRise(int32_t rows) const;
    double measureLeastRise(int32_t rows) const;

    int32_t m_width = 0;
    int32_t m_xdpi = 0, m_ydpi = 0;
    int32_t m_cx = 1, m_cy = 1; // pixels a cell across and down
    int32_t m_cellsX = 0;
    int32_t m_step = 1; // bytes between samples
    int32_t m_rowLines = 0;
    std::vector<uint16_t> m_row; // per column, the sum over the lines of the cell row being filled
    std::vector<uint16_t> m_cells;
    mutable int32_t m_leastRows = -1; // rows of the cached least rise
    mutable double m_least = 0;
};
