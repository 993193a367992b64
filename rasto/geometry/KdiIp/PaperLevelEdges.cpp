#include "geometry/KdiIp/PaperLevelEdges.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Cells of about 1/75 inch: 4 pixels at 300 dpi.
constexpr int32_t kCellDpi = 75;
// Lines of a cell that are summed: every kLineStep-th.
constexpr int32_t kLineStep = 2;
// A rise is looked for between two runs of this many cells, and confirmed
// over twice as many (paper goes on below the edge; a stroke's end does not).
constexpr int kRiseCells = 3;
constexpr int kConfirmCells = 6;
// A rise must stand this many noise deviations above the cells' noise.
constexpr double kRiseSigmas = 3.5;
// Cells before a rise that must all lie below paper: about 7 mm.
constexpr int kOutsideCells = 20;
// How far below the paper's level, as a share of the rise from outside, the
// inside of a rise may stay.
constexpr double kPaperPlay = 0.35;
// Even on a noiseless page a rise of under one level is no edge.
constexpr double kLeastRise = 1.0;
// A side needs this many points on its line, and as many as this share of
// the cells along the scan.
constexpr int kLeastPoints = 8;
constexpr double kLeastShare = 0.1;
// Pairs tried for each side's line.
constexpr int kTrials = 256;

// Sums of cx neighbouring column sums, for the common cell widths (200, 300
// and 600 dpi) with the width known to the compiler.
template <int cx> void sumCells(const uint16_t* sums, uint16_t* cells, int32_t count) {
    for (int32_t j = 0; j < count; ++j, sums += cx) {
        uint32_t sum = 0;
        for (int k = 0; k < cx; ++k)
            sum += sums[k];
        cells[j] = uint16_t(sum);
    }
}

struct Point {
    double x, y; // along and across the side: (x, y) for the upper and lower edges, (y, x) for the others
};

// A line across = a * along + b.
struct Fit {
    double a = 0, b = 0;
    double at(double along) const { return a * along + b; }
};

// Where a sequence of cell levels first rises to paper seen from its start,
// in cells from the start (cell i spans [i, i + 1)).
// Running sums of a sequence: sum[i] holds the first i levels.
void runningSums(const std::vector<float>& s, std::vector<double>& sum) {
    sum.resize(s.size() + 1);
    sum[0] = 0;
    for (size_t i = 0; i < s.size(); ++i)
        sum[i + 1] = sum[i] + s[i];
}

// The rise must reach the paper's level, give or take a share of the
// contrast: the waves of a belt's streaks, which run down the whole scan like
// a sheet's side, stay below it. sum holds the running sums of s.
bool firstRise(const std::vector<float>& s, const std::vector<double>& sum, double least, double paper,
               double& pos) {
    const int n = int(s.size());
    const auto mean = [&](int from, int to) { return (sum[size_t(to)] - sum[size_t(from)]) / (to - from); };
    for (int i = kRiseCells; i + kConfirmCells <= n; ++i) {
        const double rise = mean(i, i + kRiseCells) - mean(i - kRiseCells, i);
        if (rise < least)
            continue;
        const double above = mean(std::max(0, i - kConfirmCells), i), below = mean(i, i + kConfirmCells);
        if (below - above < std::max(least, 0.5 * rise) ||
            below < paper - std::max(kLeastRise, kPaperPlay * (paper - above)))
            continue;
        // Seen from the border, what lies before an edge is belt, darker
        // than paper all along; before the end of a stroke of ink there is
        // paper again (the margin above a line of text, the gap between
        // lines).
        const int outsideFrom = std::max(0, i - kRiseCells - kOutsideCells);
        if (i - kRiseCells - outsideFrom < 2)
            continue;
        double outside = 0;
        for (int k = outsideFrom; k + 1 < i - kRiseCells; ++k)
            outside = std::max(outside, (s[size_t(k)] + s[size_t(k + 1)]) / 2.0);
        if (outside > paper - kLeastRise)
            continue;
        // The edge lies where the level passes halfway from just outside
        // (the shadow's darkest, if any) to the paper just inside.
        const double lo = std::min(s[size_t(i - 1)], s[size_t(i - 2)]);
        const double hi = (s[size_t(i + 1)] + s[size_t(i + 2)]) / 2;
        const double mid = (lo + hi) / 2;
        int j = i - 1;
        while (j < i + 2 && s[size_t(j)] < mid)
            ++j;
        const double prev = s[size_t(j - 1)], cur = s[size_t(j)];
        const double t = cur > prev ? std::clamp((mid - prev) / (cur - prev), 0.0, 1.0) : 0.5;
        pos = j - 0.5 + t;
        return true;
    }
    return false;
}

// The level inside the sequence's strongest rise: paper, whether the rise is
// the sheet's edge or the end of a stroke of ink. False when nothing rises by
// twice least.
bool strongestRise(const std::vector<double>& sum, double least, double& inside) {
    const int n = int(sum.size()) - 1;
    double best = 2 * least * kConfirmCells;
    bool found = false;
    for (int i = kConfirmCells; i + kConfirmCells <= n; ++i) {
        const double below = sum[size_t(i + kConfirmCells)] - sum[size_t(i)];
        const double rise = below - (sum[size_t(i)] - sum[size_t(i - kConfirmCells)]);
        if (rise >= best) {
            best = rise;
            inside = below / kConfirmCells;
            found = true;
        }
    }
    return found;
}

Fit leastSquares(const std::vector<Point>& pts) {
    double sx = 0, sy = 0;
    for (const Point& p : pts) {
        sx += p.x;
        sy += p.y;
    }
    const double n = double(pts.size()), mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0;
    for (const Point& p : pts) {
        sxx += (p.x - mx) * (p.x - mx);
        sxy += (p.x - mx) * (p.y - my);
    }
    Fit f;
    f.a = sxx > 0 ? sxy / sxx : 0;
    f.b = my - f.a * mx;
    return f;
}

std::vector<Point> near(const std::vector<Point>& pts, const Fit& f, double tol) {
    std::vector<Point> in;
    for (const Point& p : pts)
        if (std::abs(p.y - f.at(p.x)) <= tol)
            in.push_back(p);
    return in;
}

// The line most points lie on, tried through pairs of points far apart, then
// refined over the points near it; stray points (text, dust, the corner of
// another side) are left out. Empty when too few points agree.
std::vector<Point> onLine(const std::vector<Point>& pts, double tol, size_t least) {
    const size_t n = pts.size();
    if (n < least || n < 2)
        return {};
    // Two points make a line only roughly: candidates count the points within
    // twice the play, and the best is refined over its points.
    Fit best;
    size_t bestCount = 0;
    for (int t = 0; t < kTrials; ++t) {
        const size_t i = size_t(t) * n / kTrials;
        // Partners a third to two thirds of the way along.
        const size_t j = (i + n / 3 + (size_t(t) * 7919) % (n / 3 + 1)) % n;
        const Point &p = pts[i], &q = pts[j];
        if (std::abs(q.x - p.x) < 1e-9)
            continue;
        Fit f;
        f.a = (q.y - p.y) / (q.x - p.x);
        f.b = p.y - f.a * p.x;
        size_t count = 0;
        for (const Point& r : pts)
            count += std::abs(r.y - f.at(r.x)) <= 2 * tol;
        if (count > bestCount) {
            bestCount = count;
            best = f;
        }
    }
    if (bestCount < least)
        return {};
    std::vector<Point> in = near(pts, best, 2 * tol);
    for (int round = 0; round < 3 && in.size() >= 2; ++round)
        in = near(pts, leastSquares(in), tol);
    return in.size() >= least ? in : std::vector<Point>{};
}

} // namespace

double CPaperLevelEdges::tagOUTLINE::topAt(double x) const {
    return top[0] * x + top[1];
}

double CPaperLevelEdges::tagOUTLINE::bottomAt(double x) const {
    return bottom[0] * x + bottom[1];
}

bool CPaperLevelEdges::initialize(const CImg::tagIMGSET& page) {
    m_cellsX = 0;
    m_cells.clear();
    m_row.clear();
    m_rowLines = 0;
    if (page.bpp < 8 || page.width <= 0 || page.height <= 0 || page.xdpi < 1 || page.ydpi < 1)
        return false;
    m_width = page.width;
    m_xdpi = page.xdpi;
    m_ydpi = page.ydpi;
    m_cx = std::max(1, (page.xdpi + kCellDpi / 2) / kCellDpi);
    m_cy = std::max(1, (page.ydpi + kCellDpi / 2) / kCellDpi);
    // Cell sums are 16 bits wide.
    if (m_cx * m_cy * 255 > 65535)
        return false;
    m_step = page.bpp == 24 && page.pixelorder != 1 ? 3 : 1;
    const int32_t cellsX = page.width / m_cx;
    if (cellsX < 2 * kConfirmCells)
        return false;
    try {
        m_row.assign(size_t(cellsX) * size_t(m_cx), 0);
        m_cells.reserve(size_t(cellsX) * size_t(page.height / m_cy + 1));
    } catch (const std::bad_alloc&) {
        m_row.clear();
        return false;
    }
    m_cellsX = cellsX;
    return true;
}

void CPaperLevelEdges::add(const CImg::tagIMGSET& band) {
    if (!ready() || band.width != m_width || band.img == nullptr)
        return;
    CImg::tagIMGSET line = middle_sample_line(band);
    const size_t columns = m_row.size();
    uint16_t* row = m_row.data();
    for (int32_t y = 0; y < band.height; ++y, line.img += band.sync) {
        // Column sums first (a plain pass the compiler widens), cells once a
        // cell row is complete. Every other line of a cell is enough to
        // beat the noise and keeps the cost low beside the shadow search.
        const unsigned char* p = line.img;
        if (m_rowLines % kLineStep == 0) {
            if (m_step == 1)
                for (size_t x = 0; x < columns; ++x)
                    row[x] = uint16_t(row[x] + p[x]);
            else
                for (size_t x = 0; x < columns; ++x)
                    row[x] = uint16_t(row[x] + p[x * size_t(m_step)]);
        }
        if (++m_rowLines < m_cy)
            continue;
        const size_t at = m_cells.size();
        try {
            m_cells.resize(at + size_t(m_cellsX));
        } catch (const std::bad_alloc&) {
            m_cellsX = 0;
            return;
        }
        uint16_t* cell = m_cells.data() + at;
        switch (m_cx) {
        case 3:
            sumCells<3>(row, cell, m_cellsX);
            break;
        case 4:
            sumCells<4>(row, cell, m_cellsX);
            break;
        case 8:
            sumCells<8>(row, cell, m_cellsX);
            break;
        default:
            for (int32_t j = 0; j < m_cellsX; ++j) {
                uint32_t sum = 0;
                for (int32_t k = 0; k < m_cx; ++k)
                    sum += row[size_t(j * m_cx + k)];
                cell[j] = uint16_t(sum);
            }
        }
        std::fill(m_row.begin(), m_row.end(), uint16_t(0));
        m_rowLines = 0;
    }
}

bool CPaperLevelEdges::evaluate(int32_t lines, tagOUTLINE& out) const {
    out = tagOUTLINE{};
    if (!ready())
        return false;
    const int w = m_cellsX;
    const int h = int(std::min<int64_t>(int64_t(m_cells.size()) / w, std::max(lines, 0) / m_cy));
    if (h < 2 * kConfirmCells)
        return false;
    const float per = 1.0f / float(m_cx * ((m_cy + kLineStep - 1) / kLineStep));
    std::vector<float> level(size_t(w) * size_t(h));
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = float(m_cells[i]) * per;
    const auto at = [&](int row, int col) { return level[size_t(row) * size_t(w) + size_t(col)]; };

    // The cells' noise from neighbours down the columns (the median keeps
    // edges and ink out of it).
    std::vector<float> diffs;
    diffs.reserve(level.size() / 3 + 1);
    for (int r = 0; r + 1 < h; r += 4)
        for (int c = 0; c < w; c += 4)
            diffs.push_back(std::abs(at(r + 1, c) - at(r, c)));
    std::nth_element(diffs.begin(), diffs.begin() + long(diffs.size() / 2), diffs.end());
    const double sigma = diffs[diffs.size() / 2] / 0.954;
    const double least = std::max(kLeastRise, kRiseSigmas * sigma * std::sqrt(2.0 / kRiseCells));

    // The paper's level from the levels inside each column's strongest rise;
    // the upper quarter, since ink near a rise lowers them.
    std::vector<float> seq;
    std::vector<double> sums, inside;
    double below = 0;
    const auto column = [&](int c) {
        seq.resize(size_t(h));
        for (int r = 0; r < h; ++r)
            seq[size_t(r)] = at(r, c);
        runningSums(seq, sums);
    };
    const auto line = [&](int r) {
        seq.assign(level.begin() + long(size_t(r) * size_t(w)),
                   level.begin() + long(size_t(r + 1) * size_t(w)));
        runningSums(seq, sums);
    };
    for (int c = 0; c < w; ++c) {
        column(c);
        if (strongestRise(sums, least, below))
            inside.push_back(below);
    }
    if (inside.empty())
        return false;
    const size_t upper = inside.size() * 3 / 4;
    std::nth_element(inside.begin(), inside.begin() + long(upper), inside.end());
    const double paper = inside[upper];

    // Points of each side in pixels, as (along, across): the first rise to
    // paper from the scan's border.
    std::vector<Point> pts[4];
    double pos = 0;
    const auto rise = [&](int side, double along, double n, double cell, bool reversed) {
        if (firstRise(seq, sums, least, paper, pos))
            pts[side].push_back({along, (reversed ? n - pos : pos) * cell});
    };
    for (int c = 0; c < w; ++c) {
        column(c);
        rise(kTop, (c + 0.5) * m_cx, h, m_cy, false);
        std::reverse(seq.begin(), seq.end());
        runningSums(seq, sums);
        rise(kBottom, (c + 0.5) * m_cx, h, m_cy, true);
    }
    for (int r = 0; r < h; ++r) {
        line(r);
        rise(kLeft, (r + 0.5) * m_cy, w, m_cx, false);
        std::reverse(seq.begin(), seq.end());
        runningSums(seq, sums);
        rise(kRight, (r + 0.5) * m_cy, w, m_cx, true);
    }

    // Each side's own line, in pixels: half a cell of play either way.
    std::vector<Point> in[4];
    for (int s = 0; s < 4; ++s) {
        const bool across = s == kTop || s == kBottom;
        const double tol = 0.75 * (across ? m_cy : m_cx) + 0.5;
        const size_t least = std::max<size_t>(kLeastPoints, size_t(kLeastShare * (across ? w : h)));
        in[s] = onLine(pts[s], tol, least);
        out.found[s] = !in[s].empty();
    }
    if (!(out.found[0] || out.found[1] || out.found[2] || out.found[3]))
        return false;

    // One slant for all four, in inches: Y = A * X + B for the upper and
    // lower edges, X = -A * Y + B for the sides.
    const double ux = 1.0 / m_xdpi, uy = 1.0 / m_ydpi;
    double num = 0, den = 0;
    double meanAlong[4] = {}, meanAcross[4] = {};
    for (int s = 0; s < 4; ++s) {
        if (!out.found[s])
            continue;
        const bool across = s == kTop || s == kBottom;
        const double ua = across ? ux : uy, uc = across ? uy : ux;
        for (const Point& p : in[s]) {
            meanAlong[s] += p.x * ua;
            meanAcross[s] += p.y * uc;
        }
        meanAlong[s] /= double(in[s].size());
        meanAcross[s] /= double(in[s].size());
        const double sign = across ? 1 : -1;
        for (const Point& p : in[s]) {
            const double da = p.x * ua - meanAlong[s], dc = p.y * uc - meanAcross[s];
            num += sign * da * dc;
            den += da * da;
        }
    }
    const double slope = den > 0 ? num / den : 0;
    // Intercepts in inches; a side not found lies on the scan's border.
    double b[4];
    b[kTop] = out.found[kTop] ? meanAcross[kTop] - slope * meanAlong[kTop] : 0;
    b[kBottom] = out.found[kBottom] ? meanAcross[kBottom] - slope * meanAlong[kBottom] : lines * uy;
    b[kLeft] = out.found[kLeft] ? meanAcross[kLeft] + slope * meanAlong[kLeft] : 0;
    b[kRight] = out.found[kRight] ? meanAcross[kRight] + slope * meanAlong[kRight] : m_width * ux;
    const double a[4] = {out.found[kTop] ? slope : 0, out.found[kBottom] ? slope : 0,
                         out.found[kLeft] ? -slope : 0, out.found[kRight] ? -slope : 0};
    // Crossing of Y = a1 * X + b1 with X = a2 * Y + b2, in pixels.
    const auto cross = [&](int end, int side, double p[2]) {
        const double d = 1 - a[side] * a[end];
        const double X = std::abs(d) > 1e-12 ? (a[side] * b[end] + b[side]) / d : b[side];
        const double Y = a[end] * X + b[end];
        p[0] = X / ux;
        p[1] = Y / uy;
    };
    cross(kTop, kLeft, out.leftTop);
    cross(kTop, kRight, out.rightTop);
    cross(kBottom, kLeft, out.leftBottom);
    cross(kBottom, kRight, out.rightBottom);
    // Slopes in pixels.
    out.top[0] = a[kTop] * m_ydpi / m_xdpi;
    out.top[1] = b[kTop] / uy;
    out.bottom[0] = a[kBottom] * m_ydpi / m_xdpi;
    out.bottom[1] = b[kBottom] / uy;
    const double theta = std::atan(slope);
    const double dx = std::cos(theta) * m_xdpi, dy = std::sin(theta) * m_ydpi, len = std::hypot(dx, dy);
    out.dir[0] = dx / len;
    out.dir[1] = dy / len;
    return true;
}
