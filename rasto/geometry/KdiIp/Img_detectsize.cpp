/*
 * Finds the rectangle, corners and slant of a sheet in a scan that arrives in bands. Initialize
 * comes first, then the bands in page order, which fill the four profiles in m_EdgePoints through
 * m_calc, then result. The result steps depend on their order: the profiles are cleaned, the slant
 * is fitted to the upper edge, and rectangle and corners follow from both. They work at the lower
 * of the two resolutions, and make_result scales back to page pixels. A result that fails its
 * checks is replaced by an upright rectangle built from the margins.
 */
#include "geometry/KdiIp/Img_detectsize.h"

#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Edge entries within 1.8 windows of the first traced line are the scan's
// start, not the sheet.
constexpr int32_t kNearStartPercent = 180;
// Below this (resolution times 100) the slant step's median window is 3.
constexpr int32_t kSmallMedianBelow = 10160;

// Gives the profile's size when no column has an entry, while lastValid gives -1. An empty profile
// thus yields first > last, which skips the loops and drops out of the min and max in calc_rect.
int32_t firstValid(const std::vector<int32_t>& p) {
    return int32_t(std::find_if(p.begin(), p.end(), isEdge) - p.begin());
}

int32_t lastValid(const std::vector<int32_t>& p) {
    for (size_t i = p.size(); i-- > 0;)
        if (isEdge(p[i]))
            return int32_t(i);
    return -1;
}

// Line of the polyline a -> b -> c at column x (b's own line at its column).
int64_t along(const Kdi::tagPOINT& a, const Kdi::tagPOINT& b, const Kdi::tagPOINT& c, int64_t x) {
    const auto on = [x](const Kdi::tagPOINT& p, const Kdi::tagPOINT& q) -> int64_t {
        return p.x == q.x ? q.y : p.y + (int64_t(q.y) - p.y) * (x - p.x) / (int64_t(q.x) - p.x);
    };
    // Columns left of a or right of c extend the nearer segment, so the points have to be ordered
    // from left to right.
    return x == b.x ? b.y : x < b.x ? on(a, b) : on(b, c);
}

// Corner moves by the margin: each coordinate the sum of two terms
// k * m * s / t (s the slant's x or y, each term truncated on its own).
struct Term {
    int8_t k;
    bool ofY;
};
// The two terms of x are added to the corner's column and those of y to its line, so a negative y
// sum moves the corner up.
struct Move {
    Term x[2], y[2];
};
// Rows: lower-left, lower-right, upper-right, upper-left; first for sy < sx.
constexpr Move kMoves[2][4] = {
    {{{{2, true}, {1, false}}, {{-2, false}, {1, true}}},
     {{{2, true}, {-1, false}}, {{-2, false}, {-1, true}}},
     {{{-1, true}, {-1, false}}, {{1, false}, {-1, true}}},
     {{{-1, true}, {1, false}}, {{1, false}, {1, true}}}},
    {{{{1, false}, {1, true}}, {{1, true}, {1, false}}},
     {{{-2, false}, {1, true}}, {{-2, true}, {1, false}}},
     {{{-2, false}, {-1, true}}, {{-2, true}, {1, false}}},
     {{{1, false}, {-1, true}}, {{1, true}, {1, false}}}},
};

} // namespace

// Encloses all entries of both profiles in the tightest rectangle lying along the slant. Each
// entry is reduced to two intercepts at column 0, one for the line through it along the slant and
// one for the perpendicular; the extremes of each are the four sides. False for a slant with a
// zero part, which would divide by zero, or when the range holds no entry.
bool corners_from_edges(const std::vector<int32_t>& upper, const std::vector<int32_t>& lower, int32_t from,
                        int32_t to, Kdi::tagPOINT slant, Kdi::tagPOINT corner[4]) {
    const int64_t sx = slant.x, sy = slant.y;
    if (sx == 0 || sy == 0)
        return false;
    int64_t a = std::numeric_limits<int64_t>::min(), b = a;
    int64_t c = std::numeric_limits<int64_t>::max(), d = c;
    for (const auto* e : {&upper, &lower})
        for (int64_t j = std::max(from, 0); j <= to && j < int64_t(e->size()); ++j) {
            const int64_t v = (*e)[size_t(j)];
            if (v == kNoEdge)
                continue;
            const int64_t u = (v * sx - j * sy) / sx, w = (v * sy + j * sx) / sy;
            a = std::max(a, u);
            c = std::min(c, u);
            b = std::max(b, w);
            d = std::min(d, w);
        }
    // One entry is enough to make a >= c and b >= d, so this holds only while the starting
    // extremes are untouched.
    if (a < c || b < d)
        return false;
    const auto at = [&](int64_t u, int64_t v) { return cross(slant.x, slant.y, narrowed(u), narrowed(v)); };
    // For a falling slant the order is lower-left, lower-right, upper-right, upper-left. For a
    // rising one, u follows the steep sides, so the order starts at the upper-left and goes on to
    // lower-left, lower-right and upper-right. Either way corner[0] is leftmost, corner[1] lowest,
    // corner[2] rightmost and corner[3] topmost.
    corner[0] = at(a, d);
    corner[1] = at(a, b);
    corner[2] = at(c, b);
    corner[3] = at(c, d);
    return true;
}

int32_t CDetectSize::Initialize(CImg::tagIMGSET& page, tagOPTION& option) {
    // Set again only at the end, so after a failed call bands are ignored and result computes
    // nothing.
    m_ready = false;
    if (option.size != kOptionSize || page.xdpi < 1 || page.ydpi < 1)
        return kImg2BadArgument;
    m_slant = {1, 0};
    m_first = m_last = m_upper = m_lower = 0;
    std::fill(std::begin(m_corner), std::end(m_corner), Kdi::tagPOINT{0, 0});
    std::fill(std::begin(m_saved), std::end(m_saved), Kdi::tagPOINT{0, 0});
    if (const int32_t made = reset_profiles(m_EdgePoints, page.width))
        return made;
    m_page = page;
    // Only the page's format is kept, not a pointer to the caller's pixels.
    m_page.img = nullptr;
    m_page.sync = 0;
    m_option = option;
    // About 10 mm, 118 pixels at 300 dpi; the default margin below is about 1 mm, 11 pixels. Both
    // are in column pixels until revise_edge_data.
    m_tolerance = page.xdpi * 100 / 254;
    m_margin = option.cornerMargin >= 0 ? option.cornerMargin : page.xdpi * 10 / 254;
    m_resolution = std::min(page.xdpi, page.ydpi);
    const unsigned char thresholds[2] = {
        static_cast<unsigned char>(option.levelDiff1 < 0 ? 10 : option.levelDiff1),
        static_cast<unsigned char>(option.levelDiff2 < 0 ? 50 : option.levelDiff2)};
    const int32_t w = option.windowLines < 1 ? page.ydpi * 10 / 254 : option.windowLines;
    // Band and result steps need the tracer's ring and counters.
    const int32_t traced = m_calc.initialize(page, thresholds, w);
    if (traced != 0)
        return traced;
    m_ready = true;
    return 0;
}

int32_t CDetectSize::first(CImg::tagIMGSET& band) {
    piece(band);
    return 0;
}

int32_t CDetectSize::mid(CImg::tagIMGSET& band) {
    piece(band);
    return 0;
}

int32_t CDetectSize::last(CImg::tagIMGSET& band) {
    if (band.img != nullptr && band.height > 0)
        piece(band);
    return 0;
}

void CDetectSize::piece(CImg::tagIMGSET& band) {
    // Bands that do not fit the initialised page are not traced.
    if (!m_ready || band.height <= 0 || !band_fits_page(band, m_page))
        return;
    // A band skipped here does not reach m_calc, so edge line numbers and compared() count traced
    // lines only.
    if (!(m_option.flags & kTraceUniformBands) && is_artful_image(band))
        return;
    int32_t* edges[4];
    for (size_t i = 0; i < 4; ++i)
        edges[i] = m_EdgePoints[i].data();
    trace_band(m_calc, band, edges);
}

int32_t CDetectSize::result(tagDETECTSIZEINFO& info, tagOPTION& option) {
    // Paper length and margins are taken from this call's option and replace those given to
    // Initialize; thresholds and window stay as they were.
    copy_result_words(m_option, option);
    if (m_ready) {
        revise_edge_data();
        calc_slant();
        calc_rect();
        calc_points();
        make_result();
        m_ready = false; // the edges are revised once
    }
    info.slant = m_slant;
    std::copy(std::begin(m_corner), std::end(m_corner), info.corner);
    info.rect = {m_first, m_lower, m_last, m_upper};
    return 0;
}

int32_t CDetectSize::result(CImg::tagIMGSET& page, tagDETECTSIZEINFO& info, tagOPTION& option) {
    if (info.size != kInfoSize)
        return kImg2BadArgument;
    const int32_t r = Initialize(page, option);
    // The error codes have the top bit set and so are negative as int32_t.
    if (r < 0)
        return r;
    piece(page);
    return result(info, option);
}

// With a null dst, count receives the number of entries; otherwise it is the capacity on entry and
// the number copied on return. After result the entries are the revised ones, and there may be
// fewer of them than the page has columns.
void CDetectSize::read_edge_data(int32_t n, int32_t* dst, uint32_t& count) const {
    if (n < 0 || n > 3)
        return;
    const std::vector<int32_t>& e = m_EdgePoints[size_t(n)];
    if (dst == nullptr) {
        count = uint32_t(e.size());
        return;
    }
    count = std::min<uint32_t>(count, uint32_t(e.size()));
    std::copy_n(e.begin(), count, dst);
}

void CDetectSize::revise_edge_data() {
    const int32_t xd = m_page.xdpi, yd = m_page.ydpi;
    // Brings columns and lines to the same scale, as slopes and distances need. At 600 x 300 dpi a
    // width of 5000 becomes 2500 entries, entry i taken from column 2 * i; in the opposite case
    // the line numbers shrink instead.
    if (yd < xd) {
        const size_t narrow = size_t(int64_t(m_page.width) * yd / xd);
        for (auto& e : m_EdgePoints) {
            std::vector<int32_t> q(narrow);
            for (size_t i = 0; i < narrow; ++i)
                q[i] = e[size_t(int64_t(i) * xd / yd)];
            e.swap(q);
        }
        m_tolerance = scaled(m_tolerance, yd, xd);
        m_margin = scaled(m_margin, yd, xd);
    } else if (xd < yd) {
        for (auto& e : m_EdgePoints)
            for (int32_t& v : e)
                if (isEdge(v))
                    v = scaled(v, xd, yd);
    }
    const int32_t w = m_calc.window();
    auto& [e0, e1, e2, e3] = m_EdgePoints;
    const size_t count = e0.size();
    // The thresholds decide which profile is rebuilt from the runs: the lower edge e3 from the
    // later of the two here, otherwise the upper edge e2 from the earlier one. A column without
    // both runs has no edge.
    if (m_option.levelDiff2 < m_option.levelDiff1) {
        for (size_t x = 0; x < count; ++x)
            e3[x] = isEdge(e0[x]) && isEdge(e1[x]) ? std::max(e0[x], e1[x]) : kNoEdge;
    } else {
        for (size_t x = 0; x < count; ++x) {
            // Runs are recorded at the older line of each comparison, above the change itself, so
            // they are moved down. With w = 11, a brightening at 40 becomes 51, a darkening at 60
            // becomes 68, and e2 gets 51.
            if (isEdge(e0[x]))
                e0[x] += w;
            if (isEdge(e1[x]))
                e1[x] += w * 8 / 10;
            e2[x] = isEdge(e0[x]) && isEdge(e1[x]) ? std::min(e0[x], e1[x]) : kNoEdge;
        }
    }
    const int32_t r = m_resolution;
    filtering_edge_data(e2.data(), uint32_t(count), r * 100 / 254);
    filtering_edge_data(e3.data(), uint32_t(count), r * 100 / 254);
    const int32_t from = firstValid(e3), to = lastValid(e3);
    if (from < to)
        revise_median(e3.data() + from, to - from, get_median_range(r));
}

void CDetectSize::calc_slant() {
    m_slant = {1, 0};
    std::vector<int32_t>& e2 = m_EdgePoints[2];
    const int32_t p = firstValid(e2), q = lastValid(e2);
    if (q < 0)
        return;
    // About 3 mm, 35 columns at 300 dpi, is cleared at both ends of the upper edge. The clearing
    // is done in the profile itself, so calc_rect and revise_result see the shortened edge too.
    const int32_t r = m_resolution, margin = r * 30 / 254;
    for (int32_t i = 0; i < margin; ++i) {
        if (p + i < int32_t(e2.size()))
            e2[size_t(p + i)] = kNoEdge;
        if (q - i >= 0)
            e2[size_t(q - i)] = kNoEdge;
    }
    const int32_t s = p + margin, e = q - margin;
    if (s >= e)
        return;
    // 300 dpi gives a window of 11; up to 101 dpi it is 3.
    revise_median(e2.data() + s, e - s, int64_t(r) * 100 < kSmallMedianBelow ? 3 : r * 100 / 2540);
    const int64_t nearStart = int64_t(m_calc.window()) * kNearStartPercent / 100;
    for (int32_t i = s; i < e; ++i)
        if (e2[size_t(i)] <= nearStart)
            e2[size_t(i)] = kNoEdge;
    Kdi::tagPOINT slant{1, 0};
    if (outline_slant(e2.data(), s, e, true, m_tolerance, slant))
        m_slant = slant;
    // At 300 dpi the limit is 2700000 / 254 = 10629 lines. A paper length of 0 or less leaves the
    // slant as found.
    if (m_option.paperLength > 0 && m_option.paperLength >= m_page.ydpi * kTooLongTenthMm / 254)
        m_slant = {1, 0};
}

void CDetectSize::calc_rect() {
    const auto& e2 = m_EdgePoints[2];
    const auto& e3 = m_EdgePoints[3];
    m_first = std::min(firstValid(e3), firstValid(e2));
    m_last = std::max(lastValid(e3), lastValid(e2));
    // CMinEx ranks missing entries last, so -1 comes out only when the whole profile is empty; the
    // plain maximum below needs no such help.
    m_upper = e2.empty() ? 0 : *std::min_element(e2.begin(), e2.end(), CMinEx());
    m_lower = e3.empty() ? 0 : *std::max_element(e3.begin(), e3.end());
}

void CDetectSize::calc_points() {
    const int64_t m = m_margin, sx = m_slant.x, sy = m_slant.y;
    // Used when there is no slant to follow: the upright rectangle moves in by half the margin at
    // the sides and the full margin above and below.
    const auto fromRect = [&] {
        m_corner[0] = {narrowed(m_first + m / 2), narrowed(m_lower - m)};
        m_corner[1] = {narrowed(m_last - m / 2), narrowed(m_lower - m)};
        m_corner[2] = {narrowed(m_last - m / 2), narrowed(m_upper + m)};
        m_corner[3] = {narrowed(m_first + m / 2), narrowed(m_upper + m)};
        m_saved[0] = m_corner[0];
        m_saved[1] = m_corner[3];
        m_saved[2] = m_corner[2];
    };
    if (sx == 0 || sy == 0) {
        fromRect();
        return;
    }
    if (!corners_from_edges(m_EdgePoints[2], m_EdgePoints[3], m_first, m_last, m_slant, m_corner)) {
        fromRect();
        return;
    }
    // Going from corner[0] over corner[3] to corner[2], this line runs from left to right for both
    // slant forms and includes the upper edge. It is saved before the margin moves because
    // revise_result compares it with the profile, which is not moved.
    m_saved[0] = m_corner[0];
    m_saved[1] = m_corner[3];
    m_saved[2] = m_corner[2];
    const int64_t t = static_cast<int64_t>(std::sqrt(float(sx * sx + sy * sy)));
    if (t == 0) {
        fromRect();
        return;
    }
    // Margin 10 and slant (200, 10) give t = 200. The lower-left corner moves by 1 + 10 = 11
    // columns and by -20 + 0 lines, as 10 * 10 / 200 truncates to 0.
    const auto term = [&](Term k) { return k.k * m * (k.ofY ? sy : sx) / t; };
    const Move* moves = kMoves[sy < sx ? 0 : 1];
    for (int i = 0; i < 4; ++i)
        m_corner[i] = {narrowed(m_corner[i].x + term(moves[i].x[0]) + term(moves[i].x[1])),
                       narrowed(m_corner[i].y + term(moves[i].y[0]) + term(moves[i].y[1]))};
}

void CDetectSize::make_result() {
    const int32_t xd = m_page.xdpi, yd = m_page.ydpi;
    // Undoes the scaling of revise_edge_data for corners and slant. The profiles and m_saved stay
    // at the lower resolution, where they still match each other.
    if (yd < xd) {
        for (auto& c : m_corner)
            c.x = scaled(c.x, xd, yd);
        m_slant.x = scaled(m_slant.x, xd, yd);
    } else if (xd < yd) {
        for (auto& c : m_corner)
            c.y = scaled(c.y, yd, xd);
        m_slant.y = scaled(m_slant.y, yd, xd);
    }
    // Each corner supplies the side on which it is the outermost, clipped to the page width and
    // the compared lines.
    m_first = std::max(m_corner[0].x, 0);
    m_lower = std::min(m_corner[1].y, m_calc.compared());
    m_last = std::min(m_corner[2].x, m_page.width);
    m_upper = std::max(m_corner[3].y, 0);
    if (!revise_result())
        roll_back_result();
}

bool CDetectSize::revise_result() const {
    if (!corners_in_order(m_corner, m_slant))
        return false;
    // The upper edge has to follow the corners found.
    const auto& e2 = m_EdgePoints[2];
    const int32_t from = firstValid(e2), to = lastValid(e2);
    int64_t off = 0;
    for (int32_t j = from; j < to; ++j)
        if (std::abs(e2[size_t(j)] - along(m_saved[0], m_saved[1], m_saved[2], j)) > m_tolerance)
            ++off;
    // Half the span off the line is enough to reject. Gaps count with their value of -1, and an
    // upper edge with no entry or a single one is rejected too, since 0 is not below the limit.
    if (off >= (int64_t(to) - from) / 2)
        return false;
    const Kdi::tagPOINT* sensors = m_option.sensorPos;
    // A negative coordinate in either sensor position turns this check off; otherwise the result
    // is rejected only if both sensors are off the edge.
    if (sensors[0].x >= 0 && sensors[0].y >= 0 && sensors[1].x >= 0 && sensors[1].y >= 0) {
        int missed = 0;
        for (int k = 0; k < 2; ++k)
            if (std::abs(sensors[k].y - along(m_corner[0], m_corner[3], m_corner[2], sensors[k].x)) >
                m_tolerance)
                ++missed;
        if (missed == 2)
            return false;
    }
    // With 3600 lines compared, a top margin of 60 and a window of 11, 3529 lines are usable,
    // enough for a paper length of 3508. A length of 0 skips the test.
    const int64_t usable = int64_t(m_calc.compared()) - m_option.topMargin - m_calc.window();
    return !(m_option.paperLength != 0 && usable < m_option.paperLength);
}

void CDetectSize::roll_back_result() {
    m_slant = {1, 0};
    const int32_t left = std::max(m_option.leftMargin, 0);
    const int32_t upper = std::max(m_option.topMargin, 0);
    int32_t right = m_page.width - m_option.rightMargin;
    // A right margin wider than the page is replaced by the left one.
    if (right < 0)
        right = m_page.width - left;
    const int32_t lower = m_calc.compared();
    m_first = left;
    m_upper = upper;
    m_last = right;
    m_lower = lower;
    m_corner[0] = {left, lower};
    m_corner[1] = {right, lower};
    m_corner[2] = {right, upper};
    m_corner[3] = {left, upper};
}
