#include "geometry/KdiIp/PaperLevelEdges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
// Sides whose lines lean less than this apart (radians, about 0.25 degree)
// agree on the sheet's slant.
constexpr double kSidesAgree = 0.0044;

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

// A run of cell levels read in place: n of them from first on, step floats
// apart (negative: read backwards).
struct Cells {
    const float* first;
    std::ptrdiff_t step;
    int n;
    float operator[](int k) const { return first[std::ptrdiff_t(k) * step]; }
};

// Running sums of a run, taken only as far as they are asked for: sum[i]
// holds the first i levels, added in order.
class LazySums {
public:
    LazySums(const Cells& s, std::vector<double>& sum) : m_s(s), m_sum(sum) {
        m_sum.resize(size_t(s.n) + 1);
        m_sum[0] = 0;
    }
    double operator()(int i) {
        for (; m_have < i; ++m_have)
            m_sum[size_t(m_have) + 1] = m_sum[size_t(m_have)] + m_s[m_have];
        return m_sum[size_t(i)];
    }

private:
    const Cells& m_s;
    std::vector<double>& m_sum;
    int m_have = 0;
};

// Where a run of cell levels first rises to paper seen from its start, in
// cells from the start (cell i spans [i, i + 1)). The rise must reach the
// paper's level, give or take a share of the contrast: the waves of a belt's
// streaks, which run down the whole scan like a sheet's side, stay below it.
// Edges lie near the border, so the sums are taken only up to the rise.
bool firstRise(const Cells& s, std::vector<double>& buffer, double least, double paper, double& pos) {
    const int n = s.n;
    LazySums sum(s, buffer);
    const auto mean = [&](int from, int to) { return (sum(to) - sum(from)) / (to - from); };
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
            outside = std::max(outside, (s[k] + s[k + 1]) / 2.0);
        if (outside > paper - kLeastRise)
            continue;
        // The edge lies where the level passes halfway from just outside
        // (the shadow's darkest, if any) to the paper just inside.
        const double lo = std::min(s[i - 1], s[i - 2]);
        const double hi = (s[i + 1] + s[i + 2]) / 2;
        const double mid = (lo + hi) / 2;
        int j = i - 1;
        while (j < i + 2 && s[j] < mid)
            ++j;
        const double prev = s[j - 1], cur = s[j];
        const double t = cur > prev ? std::clamp((mid - prev) / (cur - prev), 0.0, 1.0) : 0.5;
        pos = j - 0.5 + t;
        return true;
    }
    return false;
}

// The level inside each column's strongest rise down the page: paper,
// whether the rise is the sheet's edge or the end of a stroke of ink. Columns
// where nothing rises by twice least give nothing. All columns at once, line
// by line, with the running sums down each column kept for the lines in
// reach only; per column the same sums in the same order as one column alone.
std::vector<double> strongestRises(const std::vector<float>& level, int w, int h, double least) {
    constexpr int kReach = 2 * kConfirmCells + 1;
    // Row k of the running sums (the first k levels of every column) in slot k % kReach.
    std::vector<double> ring(size_t(kReach) * size_t(w), 0.0);
    const auto sums = [&](int k) { return ring.data() + size_t(k % kReach) * size_t(w); };
    const auto fill = [&](int k) { // from row k - 1
        const double* from = sums(k - 1);
        double* to = sums(k);
        const float* add = level.data() + size_t(k - 1) * size_t(w);
        for (int c = 0; c < w; ++c)
            to[c] = from[c] + add[c];
    };
    for (int k = 1; k <= std::min(h, 2 * kConfirmCells); ++k)
        fill(k);
    std::vector<double> best(size_t(w), 2 * least * kConfirmCells), inside(size_t(w), 0.0);
    std::vector<char> found(size_t(w), 0);
    for (int i = kConfirmCells; i + kConfirmCells <= h; ++i) {
        if (i + kConfirmCells > 2 * kConfirmCells)
            fill(i + kConfirmCells);
        const double *lo = sums(i - kConfirmCells), *mid = sums(i), *hi = sums(i + kConfirmCells);
        for (int c = 0; c < w; ++c) {
            const double below = hi[c] - mid[c];
            const double rise = below - (mid[c] - lo[c]);
            if (rise >= best[size_t(c)]) {
                best[size_t(c)] = rise;
                inside[size_t(c)] = below / kConfirmCells;
                found[size_t(c)] = 1;
            }
        }
    }
    std::vector<double> out;
    for (int c = 0; c < w; ++c)
        if (found[size_t(c)])
            out.push_back(inside[size_t(c)]);
    return out;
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
    // The points' two coordinates apart, so that the count runs in vectors.
    std::vector<double> xs(n), ys(n);
    for (size_t k = 0; k < n; ++k) {
        xs[k] = pts[k].x;
        ys[k] = pts[k].y;
    }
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
        for (size_t k = 0; k < n; ++k)
            count += std::abs(ys[k] - (f.a * xs[k] + f.b)) <= 2 * tol;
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

// The line of a given slope most points lie on: the densest run of their
// intercepts, then the points near the line through its mean. Empty when too
// few points lie on any such line.
std::vector<Point> onLineAt(const std::vector<Point>& pts, double a, double tol, size_t least) {
    if (pts.size() < least || pts.size() < 2)
        return {};
    std::vector<double> b(pts.size());
    for (size_t k = 0; k < pts.size(); ++k)
        b[k] = pts[k].y - a * pts[k].x;
    std::sort(b.begin(), b.end());
    size_t bestFrom = 0, bestCount = 0;
    for (size_t i = 0, j = 0; i < b.size(); ++i) {
        while (b[i] - b[j] > 2 * tol)
            ++j;
        if (i - j + 1 > bestCount) {
            bestCount = i - j + 1;
            bestFrom = j;
        }
    }
    if (bestCount < least)
        return {};
    double sum = 0;
    for (size_t k = bestFrom; k < bestFrom + bestCount; ++k)
        sum += b[k];
    Fit f;
    f.a = a;
    f.b = sum / double(bestCount);
    std::vector<Point> in = near(pts, f, tol);
    return in.size() >= least ? in : std::vector<Point>{};
}

// A sheet's four sides share one slant. A side whose line leans away from
// the slant that the others agree on was taken from something else (a bright
// streak of the belt runs straight down the scan and can rise to the
// paper's level before the side does): it is looked for again at their
// slant, and left out when no line there holds enough points. Sides by
// CPaperLevelEdges::Side; scale is ydpi / xdpi.
void agreeOnSlant(const std::vector<Point> pts[4], std::vector<Point> in[4], bool found[4],
                  const double tol[4], const size_t least[4], double scale) {
    const auto across = [](int s) { return s == CPaperLevelEdges::kTop || s == CPaperLevelEdges::kBottom; };
    // Each side's lean as the angle of the upper edge it implies.
    double angle[4] = {};
    for (int s = 0; s < 4; ++s)
        if (found[s]) {
            const double a = leastSquares(in[s]).a;
            angle[s] = across(s) ? std::atan(a / scale) : std::atan(-a * scale);
        }
    int best = -1;
    size_t bestSides = 0, bestPoints = 0;
    for (int s = 0; s < 4; ++s) {
        if (!found[s])
            continue;
        size_t sides = 0, points = 0;
        for (int t = 0; t < 4; ++t)
            if (found[t] && std::abs(angle[t] - angle[s]) <= kSidesAgree) {
                ++sides;
                points += in[t].size();
            }
        if (sides > bestSides || (sides == bestSides && points > bestPoints)) {
            best = s;
            bestSides = sides;
            bestPoints = points;
        }
    }
    if (bestSides < 2)
        return;
    double sum = 0, weight = 0;
    for (int t = 0; t < 4; ++t)
        if (found[t] && std::abs(angle[t] - angle[best]) <= kSidesAgree) {
            sum += angle[t] * double(in[t].size());
            weight += double(in[t].size());
        }
    const double shared = sum / weight;
    for (int s = 0; s < 4; ++s) {
        if (!found[s] || std::abs(angle[s] - angle[best]) <= kSidesAgree)
            continue;
        const double a = across(s) ? std::tan(shared) * scale : -std::tan(shared) / scale;
        in[s] = onLineAt(pts[s], a, tol[s], least[s]);
        found[s] = !in[s].empty();
    }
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
    m_leastRows = -1;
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

int32_t CPaperLevelEdges::rowsOver(int32_t lines) const {
    return int32_t(std::min<int64_t>(int64_t(m_cells.size()) / m_cellsX, std::max(lines, 0) / m_cy));
}

float CPaperLevelEdges::levelPer() const {
    return 1.0f / float(m_cx * ((m_cy + kLineStep - 1) / kLineStep));
}

double CPaperLevelEdges::leastRise(int32_t rows) const {
    // The check of a shadow line and the outline ask for the same rows.
    if (rows == m_leastRows)
        return m_least;
    m_leastRows = rows;
    m_least = measureLeastRise(rows);
    return m_least;
}

double CPaperLevelEdges::measureLeastRise(int32_t rows) const {
    // The cells' noise from neighbours down the columns (the median keeps
    // edges and ink out of it).
    const size_t w = size_t(m_cellsX);
    const float per = levelPer();
    const auto at = [&](int32_t row, int32_t col) {
        return float(m_cells[size_t(row) * w + size_t(col)]) * per;
    };
    std::vector<float> diffs;
    diffs.reserve(size_t(rows) * w / 16 + 1);
    for (int32_t r = 0; r + 1 < rows; r += 4)
        for (int32_t c = 0; c < m_cellsX; c += 4)
            diffs.push_back(std::abs(at(r + 1, c) - at(r, c)));
    if (diffs.empty())
        return kLeastRise;
    std::nth_element(diffs.begin(), diffs.begin() + long(diffs.size() / 2), diffs.end());
    const double sigma = diffs[diffs.size() / 2] / 0.954;
    return std::max(kLeastRise, kRiseSigmas * sigma * std::sqrt(2.0 / kRiseCells));
}

bool CPaperLevelEdges::confirmsEdge(const std::vector<int32_t>& lineAt, bool fromTop, int32_t lines) const {
    if (!ready() || lineAt.size() < size_t(m_cellsX) * size_t(m_cx))
        return false;
    const int32_t w = m_cellsX, h = rowsOver(lines);
    if (h < 2 * kConfirmCells)
        return false;
    const float per = levelPer();
    // Outside and inside: 2 mm of cells, 1 mm off the line either way, clear
    // of a shadow's soft fringe.
    const int32_t gap = std::max(1, int32_t(std::ceil(m_ydpi / 25.4 / m_cy)));
    const int32_t span = std::max(kRiseCells, int32_t(std::ceil(2 * m_ydpi / 25.4 / m_cy)));
    // The mean level of span cells of column c from row r on away from the
    // border, or -1 where they leave the page.
    const auto band = [&](int32_t c, int32_t r, int32_t towards) {
        const int32_t from = towards > 0 ? r : r - span + 1;
        if (from < 0 || from + span > h)
            return -1.0;
        uint32_t sum = 0;
        for (int32_t k = from; k < from + span; ++k)
            sum += m_cells[size_t(k) * size_t(w) + size_t(c)];
        return double(float(sum) * per) / span;
    };
    const int32_t inward = fromTop ? 1 : -1;

    // The line in cells, taken at each cell's middle column, and the
    // straight line most of it lies on (a shadow is straight; the first ink
    // of a page is not).
    std::vector<Point> pts;
    for (int32_t c = 0; c < w; ++c) {
        const int32_t y = lineAt[size_t(c * m_cx + m_cx / 2)];
        if (y >= 0 && y / m_cy < h)
            pts.push_back({double(c), double(y) / m_cy});
    }
    const double tol = 1.5 * m_ydpi / 25.4 / m_cy; // 1.5 mm
    const std::vector<Point> on = onLine(pts, tol / 2, size_t(std::max(kLeastPoints, int(kLeastShare * w))));
    if (on.empty())
        return false;
    const Fit fit = leastSquares(on);

    // The paper: the level just inside the line where it lies on the fit.
    std::vector<double> inner;
    for (const Point& p : on) {
        const double v = band(int32_t(p.x), int32_t(p.y) + inward * gap, inward);
        if (v >= 0)
            inner.push_back(v);
    }
    if (inner.size() < size_t(kLeastPoints))
        return false;
    std::nth_element(inner.begin(), inner.begin() + long(inner.size() / 2), inner.end());
    const double paper = inner[inner.size() / 2];
    const double least = leastRise(h);

    // The sheet's columns: paper just inside the fitted line; of those, the
    // line's own points on the fit with darker cells outside confirm it.
    int32_t sheet = 0, confirmed = 0;
    size_t next = 0;
    for (int32_t c = 0; c < w; ++c) {
        const double row = fit.at(c);
        if (row < 0 || row >= h)
            continue;
        const double in = band(c, int32_t(row) + inward * gap, inward);
        if (in < paper - least)
            continue;
        ++sheet;
        while (next < on.size() && on[next].x < c)
            ++next;
        if (next == on.size() || int32_t(on[next].x) != c)
            continue;
        const int32_t at = int32_t(on[next].y);
        const double out = band(c, at - inward * gap, -inward), inOwn = band(c, at + inward * gap, inward);
        confirmed += out >= 0 && inOwn >= 0 && inOwn - out >= least;
    }
    return sheet >= 2 * kConfirmCells && int64_t(confirmed) * 4 >= int64_t(sheet) * 3;
}

bool CPaperLevelEdges::evaluate(int32_t lines, tagOUTLINE& out) const {
    out = tagOUTLINE{};
    if (!ready())
        return false;
    const int w = m_cellsX;
    const int h = rowsOver(lines);
    if (h < 2 * kConfirmCells)
        return false;
    const float per = levelPer();
    std::vector<float> level(size_t(w) * size_t(h));
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = float(m_cells[i]) * per;
    const double least = leastRise(h);

    // The paper's level from the levels inside each column's strongest rise;
    // the upper quarter, since ink near a rise lowers them.
    std::vector<double> inside = strongestRises(level, w, h, least);
    if (inside.empty())
        return false;
    const size_t upper = inside.size() * 3 / 4;
    std::nth_element(inside.begin(), inside.begin() + long(upper), inside.end());
    const double paper = inside[upper];

    // Points of each side in pixels, as (along, across): the first rise to
    // paper from the scan's border.
    std::vector<Point> pts[4];
    std::vector<double> sums;
    double pos = 0;
    const auto rise = [&](int side, const Cells& seq, double along, double cell, bool reversed) {
        if (firstRise(seq, sums, least, paper, pos))
            pts[side].push_back({along, (reversed ? seq.n - pos : pos) * cell});
    };
    // The columns, each in one piece, for the searches down and up them.
    std::vector<float> down(level.size());
    constexpr int kTile = 32;
    for (int r0 = 0; r0 < h; r0 += kTile)
        for (int c0 = 0; c0 < w; c0 += kTile)
            for (int r = r0; r < std::min(h, r0 + kTile); ++r)
                for (int c = c0; c < std::min(w, c0 + kTile); ++c)
                    down[size_t(c) * size_t(h) + size_t(r)] = level[size_t(r) * size_t(w) + size_t(c)];
    for (int c = 0; c < w; ++c) {
        const float* column = down.data() + size_t(c) * size_t(h);
        rise(kTop, {column, 1, h}, (c + 0.5) * m_cx, m_cy, false);
        rise(kBottom, {column + (h - 1), -1, h}, (c + 0.5) * m_cx, m_cy, true);
    }
    const float* cells = level.data();
    for (int r = 0; r < h; ++r) {
        rise(kLeft, {cells + size_t(r) * size_t(w), 1, w}, (r + 0.5) * m_cy, m_cx, false);
        rise(kRight, {cells + size_t(r) * size_t(w) + size_t(w - 1), -1, w}, (r + 0.5) * m_cy, m_cx, true);
    }

    // Each side's own line, in pixels: half a cell of play either way.
    std::vector<Point> in[4];
    double tol[4];
    size_t fewest[4];
    for (int s = 0; s < 4; ++s) {
        const bool across = s == kTop || s == kBottom;
        tol[s] = 0.75 * (across ? m_cy : m_cx) + 0.5;
        fewest[s] = std::max<size_t>(kLeastPoints, size_t(kLeastShare * (across ? w : h)));
        in[s] = onLine(pts[s], tol[s], fewest[s]);
        out.found[s] = !in[s].empty();
    }
    agreeOnSlant(pts, in, out.found, tol, fewest, double(m_ydpi) / m_xdpi);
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
