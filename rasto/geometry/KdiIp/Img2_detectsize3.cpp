/*
 * Finds a scanned sheet's slant, corners and enclosing rectangle from bands of lines. After
 * Initialize, the bands go through piece to the edge search and to the paper-level cells, and
 * result then decides which of the two describes the sheet. On the search's path the column
 * profiles are revised in place, a slant is estimated from the upper and lower edges, corners are
 * set along it, and plausibility checks keep the outcome or roll it back. These steps share the
 * profiles and the work geometry, which has equal resolutions until revise_datas returns to the
 * input's, so their order is fixed.
 */
#include "geometry/KdiIp/Img2_detectsize3.h"

#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Two slants closer than about 1 degree agree (|cross| * 1024 against |dot|
// * this); kSlantsDisagree is where the page's slant is not trusted.
constexpr int64_t kSlantsAgree = 18;

bool isLine(int32_t v) {
    return v >= 0;
}

// A profile without lines gives its size here and -1 from lastLine, so first >= last tells callers
// that it holds no line or just one.
int32_t firstLine(const std::vector<int32_t>& p) {
    const auto it = std::find_if(p.begin(), p.end(), isLine);
    return static_cast<int32_t>(it - p.begin());
}

int32_t lastLine(const std::vector<int32_t>& p) {
    for (size_t i = p.size(); i-- > 0;)
        if (isLine(p[i]))
            return static_cast<int32_t>(i);
    return -1;
}

// Length of a slant as the integer part of its single-precision root.
int32_t slantLength(Kdi::tagPOINT s) {
    const float sq = float(int64_t(s.x) * s.x + int64_t(s.y) * s.y);
    return static_cast<int32_t>(std::sqrt(sq));
}

// Where the line of a direction (u, v) through a point meets column 0 (its
// row value) and where the perpendicular through it meets line 0 (its column
// value).
struct SlantFrame {
    // u must not be 0. For the direction (100, 10) and the point (50, 20), row gives (2000 - 500)
    // / 100 = 15 and col gives (5000 + 200) / 100 = 52.
    int64_t u, v;
    int64_t row(int64_t x, int64_t y) const { return (u * y - v * x) / u; }
    int64_t col(int64_t x, int64_t y) const { return (u * x + v * y) / u; }
    Kdi::tagPOINT cross(int64_t r, int64_t q) const {
        return cross_y_x(narrowed(u), narrowed(v), narrowed(r), narrowed(q));
    }
};

} // namespace

CDetectSize3::CDetectSize3() = default;

int32_t CDetectSize3::Initialize(CImg::tagIMGSET& page, tagOPTION& option) {
    if (option.size != kOptionSize || page.xdpi < 1 || page.ydpi < 1)
        return kImg2BadArgument;
    m_slant = {1, 0};
    leftColumn = rightColumn = maxEdge = minEdge = 0;
    std::fill(std::begin(corner), std::end(corner), Kdi::tagPOINT{0, 0});
    useEdgeCorners = false;
    slantFromTop = true;
    m_rect = {};
    m_fallback = 0;
    // Without room for the cells the page is found by its shadow alone.
    m_level.initialize(page);
    if (const int32_t made = reset_profiles(m_EdgePoints, page.width))
        return made;
    // Keeps the geometry without the pixels. Bands are checked against inputSet, while workSet may
    // be rescaled to equal resolutions.
    inputSet = page;
    inputSet.img = nullptr;
    inputSet.sync = 0;
    workSet = inputSet;
    // This is 10 mm, 118 pixels at 300 dpi. The margin defaults to 1 mm, 11 pixels; a margin of 0
    // is kept and only a negative one asks for the default.
    tolerance = page.xdpi * 100 / 254;
    cornerMargin = option.cornerMargin >= 0 ? option.cornerMargin : page.xdpi * 10 / 254;

    m_option = option;
    const int32_t oneAndHalfMm = page.ydpi * 15 / 254;
    // A window of at least one line keeps the comparison defined at very low
    // resolutions.
    m_option.windowLines = std::max(option.windowLines < 1 ? oneAndHalfMm : option.windowLines, 1);
    m_option.shadowRunMax = option.shadowRunMax < 1 ? oneAndHalfMm : option.shadowRunMax;
    m_option.darkLevel = option.darkLevel < 1 ? 100 : option.darkLevel;
    // Unlike the options above, a difference of 0 is used as given and only a negative one asks
    // for the default. Larger values keep their low byte, so 300 becomes 44.
    const unsigned char thresholds[2] = {
        static_cast<unsigned char>(option.levelDiff1 < 0 ? 10 : option.levelDiff1 & 0xFF),
        static_cast<unsigned char>(option.levelDiff2 < 0 ? 50 : option.levelDiff2 & 0xFF)};
    return m_calc.initialize(page, thresholds, m_option.windowLines, m_option.darkLevel,
                             m_option.shadowAtTop != 0, m_option.shadowRunMax);
}

int32_t CDetectSize3::first(CImg::tagIMGSET& band) {
    piece(band);
    return 0;
}

int32_t CDetectSize3::mid(CImg::tagIMGSET& band) {
    piece(band);
    return 0;
}

int32_t CDetectSize3::last(CImg::tagIMGSET& band) {
    if (band.img != nullptr && band.height != 0)
        piece(band);
    return 0;
}

// Bands must come from top to bottom, since the search numbers its lines on from band to band. A
// band that does not fit the page is left out as a whole, and the callers still return 0.
void CDetectSize3::piece(CImg::tagIMGSET& band) {
    if (m_EdgePoints[0].empty() || !band_fits_page(band, inputSet))
        return;
    int32_t* profiles[6];
    for (size_t i = 0; i < 6; ++i)
        profiles[i] = m_EdgePoints[i].data();
    // Colour bands are searched on their green samples.
    trace_band(m_calc, band, profiles);
    m_level.add(band);
}

int32_t CDetectSize3::result(tagDETECTSIZEINFO& info, tagOPTION& option) {
    copy_result_words(m_option, option);
    m_fallback = 0;
    CPaperLevelEdges::tagOUTLINE outline;
    // A shadow line that the cells around it show as the sheet's edge
    // stands without the whole outline by the level.
    bool level = false;
    m_outlineAsked = !m_EdgePoints[0].empty() &&
                     !m_level.confirmsEdge(shadow_lines(), m_option.shadowAtTop != 0, linesSearched());
    // The level's outline replaces the search only when it could be evaluated and the shadow line
    // disagrees with it. This is settled before revise_edge_data, which shifts the profiles that
    // shadow_lines reads.
    if (m_outlineAsked)
        level = m_level.evaluate(linesSearched(), outline) && !shadow_line_qualifies(outline);
    if (level) {
        result_from_level(outline);
    } else if (!m_EdgePoints[0].empty()) {
        revise_edge_data();
        calc_slant_and_rect();
        calc_points();
        make_result();
    }
    info.slant = m_slant;
    std::copy(std::begin(corner), std::end(corner), info.corner);
    info.rect = m_rect;
    return 0;
}

// The line of the search's shadow in each column, as the revision will
// make it, -1 where there is none.
std::vector<int32_t> CDetectSize3::shadow_lines() const {
    const auto& into = m_EdgePoints[CCalcEdge3::kIntoShadow];
    const auto& outOf = m_EdgePoints[CCalcEdge3::kOutOfShadow];
    const bool top = m_option.shadowAtTop != 0;
    const int32_t n = window();
    std::vector<int32_t> lines(into.size(), kNoEdge);
    for (size_t k = 0; k < into.size(); ++k) {
        if (top) {
            // With both steps present the earlier one counts. With one, max drops the -1: into 40,
            // outOf -1 and n 17 give 57.
            if (isLine(into[k]) && isLine(outOf[k]))
                lines[k] = std::min(into[k], outOf[k]) + n;
            else if (isLine(into[k]) || isLine(outOf[k]))
                lines[k] = std::max(into[k], outOf[k]) + n;
        } else {
            lines[k] = outOf[k] == kNoEdge ? into[k] : std::max(into[k], outOf[k]);
        }
    }
    return lines;
}

// The shadow line found by the search stands when the paper's level agrees
// with it along most of the sheet's edge. On a light belt a faint shadow
// does not reach the dark level, and the first dark line the search takes
// is then the page's content; so is it where the shadow falls along only
// part of the edge. Where the level finds no edge it cannot tell: the
// search's line stands.
bool CDetectSize3::shadow_line_qualifies(const CPaperLevelEdges::tagOUTLINE& outline) const {
    const bool top = m_option.shadowAtTop != 0;
    if (!outline.found[top ? CPaperLevelEdges::kTop : CPaperLevelEdges::kBottom])
        return true;
    const std::vector<int32_t> lines = shadow_lines();
    const double* from = top ? outline.leftTop : outline.leftBottom;
    const double* to = top ? outline.rightTop : outline.rightBottom;
    const int32_t width = int32_t(lines.size());
    const int32_t first = std::clamp(int32_t(std::ceil(std::min(from[0], to[0]))), 0, width);
    const int32_t last = std::clamp(int32_t(std::floor(std::max(from[0], to[0]))), 0, width);
    const double tol = inputSet.ydpi * 15 / 254.0; // 1.5 mm
    int64_t agree = 0;
    for (int32_t x = first; x < last; ++x) {
        const int32_t line = lines[size_t(x)];
        const double want = top ? outline.topAt(x + 0.5) : outline.bottomAt(x + 0.5);
        agree += isLine(line) && std::abs(line - want) <= tol;
    }
    // Three quarters must agree, 750 of 1000 columns, and a column without a line counts against
    // it. When the edge covers no whole column, the search's line stands.
    return agree * 4 >= (int64_t(last) - first) * 3;
}

// The sheet's outline by its level; the sides it did not find are the
// scanned area's borders.
void CDetectSize3::result_from_level(const CPaperLevelEdges::tagOUTLINE& outline) {
    m_fallback = kSidesFromLevel;
    for (int s = 0; s < 4; ++s)
        if (!outline.found[s])
            m_fallback |= uint8_t(1u << (kWholeAreaShift + s));
    const double right = inputSet.width, lower = linesSearched();
    const auto point = [&](const double p[2]) {
        return Kdi::tagPOINT{int32_t(std::lround(std::clamp(p[0], 0.0, right))),
                             int32_t(std::lround(std::clamp(p[1], 0.0, lower)))};
    };
    const Kdi::tagPOINT lt = point(outline.leftTop), rt = point(outline.rightTop),
                        lb = point(outline.leftBottom), rb = point(outline.rightBottom);
    // Written as the search's slants are, finely enough for a hundredth of a degree.
    constexpr double kSlantUnit = 20000;
    const int32_t along = int32_t(std::lround(outline.dir[0] * kSlantUnit));
    const int32_t across = int32_t(std::lround(outline.dir[1] * kSlantUnit));
    const bool tooLong =
        m_option.paperLength > 0 && inputSet.ydpi * kTooLongTenthMm / 254 <= m_option.paperLength;
    // The order of the components carries the direction: an edge that falls to the right by 400 in
    // 19996 is stored as {19996, 400}, one that rises as {400, 19996}. So x > y means falling.
    if (across == 0 || tooLong)
        m_slant = {1, 0};
    else
        m_slant = across > 0 ? Kdi::tagPOINT{along, across} : Kdi::tagPOINT{-across, along};
    m_rect.left = std::min(lt.x, lb.x);
    m_rect.right = std::max(rt.x, rb.x);
    m_rect.upper = std::min(lt.y, rt.y);
    m_rect.lower = std::max(lb.y, rb.y);
    if (m_slant.x == 1 && m_slant.y == 0) {
        corners_from_rect();
    } else if (m_slant.x > m_slant.y) {
        // A falling or straight page starts at its lower left corner, a rising one at its upper
        // left; both go on round the sheet by way of the lower right. calc_points numbers them
        // alike.
        corner[0] = lb, corner[1] = rb, corner[2] = rt, corner[3] = lt;
    } else {
        corner[0] = lt, corner[1] = lb, corner[2] = rb, corner[3] = rt;
    }
    if (!check_inner_error())
        whole_area_result();
}

// Nothing is cropped: the page is the whole scanned area.
void CDetectSize3::whole_area_result() {
    m_fallback |= uint8_t(0xF0u);
    m_slant = {1, 0};
    m_rect = {0, linesSearched(), inputSet.width, 0};
    corners_from_rect();
}

// Profile revision

void CDetectSize3::revise_edge_data() {
    // Resolutions are equalised first because the next two steps shift by work lines. The noise
    // filter comes last, as it works on the shadow and border profiles which those steps fill.
    revise_resolution();
    revise_shadow_edge_data();
    revise_border_edge_data();
    remove_noize();
}

void CDetectSize3::revise_resolution() {
    const int32_t xd = inputSet.xdpi, yd = inputSet.ydpi;
    if (xd == yd)
        return;
    // At 600 by 300 dpi a width of 4800 shrinks to 2400 and new column 10 takes old column 20. The
    // columns in between are dropped, not merged, and the column distances shrink alike.
    if (yd < xd) {
        const int32_t narrow = static_cast<int32_t>(int64_t(inputSet.width) * yd / xd);
        for (auto& p : m_EdgePoints) {
            std::vector<int32_t> q(size_t(std::max(narrow, 0)));
            for (size_t i = 0; i < q.size(); ++i)
                q[i] = p[size_t(int64_t(i) * xd / yd)];
            p.swap(q);
        }
        tolerance = static_cast<int32_t>(int64_t(tolerance) * yd / xd);
        cornerMargin = static_cast<int32_t>(int64_t(cornerMargin) * yd / xd);
        workSet.width = narrow;
        workSet.xdpi = yd;
    } else {
        for (auto& p : m_EdgePoints)
            for (int32_t& v : p)
                if (isLine(v))
                    v = static_cast<int32_t>(int64_t(v) * xd / yd);
        workSet.ydpi = xd;
        workSet.height = static_cast<int32_t>(int64_t(inputSet.height) * xd / yd);
    }
}

// The window and the searched lines in the lines of the work geometry: the
// profiles hold work lines once the resolutions are equalised, so their
// shifts by the window must be scaled alike.
int32_t CDetectSize3::workWindow() const {
    return static_cast<int32_t>(int64_t(window()) * workSet.ydpi / inputSet.ydpi);
}

int32_t CDetectSize3::workSearched() const {
    return static_cast<int32_t>(int64_t(linesSearched()) * workSet.ydpi / inputSet.ydpi);
}

void CDetectSize3::revise_shadow_edge_data() {
    auto& into = m_EdgePoints[CCalcEdge3::kIntoShadow];
    auto& outOf = m_EdgePoints[CCalcEdge3::kOutOfShadow];
    auto& shadow = m_EdgePoints[kShadow];
    const int32_t n = workWindow();
    for (size_t x = 0; x < shadow.size(); ++x) {
        if (m_option.shadowAtTop) {
            if (isLine(into[x]))
                into[x] += n;
            if (isLine(outOf[x]))
                outOf[x] += n;
            if (isLine(into[x]) && isLine(outOf[x]))
                shadow[x] = std::min(into[x], outOf[x]);
            else
                shadow[x] = isLine(into[x]) ? into[x] : isLine(outOf[x]) ? outOf[x] : kNoEdge;
        } else {
            shadow[x] = outOf[x] == kNoEdge ? into[x] : std::max(into[x], outOf[x]);
        }
    }
}

void CDetectSize3::revise_border_edge_data() {
    auto& dark = m_EdgePoints[CCalcEdge3::kDarkRun];
    auto& bright = m_EdgePoints[CCalcEdge3::kBrightRun];
    auto& border = m_EdgePoints[kBorder];
    const int32_t n = workWindow();
    const int32_t halfMm = workSet.ydpi * 5 / 254;
    for (size_t x = 0; x < border.size(); ++x) {
        if (dark[x] == kNoEdge || bright[x] == kNoEdge) {
            border[x] = kNoEdge;
        } else if (m_option.shadowAtTop) {
            dark[x] -= n;
            border[x] = std::max(dark[x], bright[x]);
        } else {
            dark[x] += n;
            bright[x] += n * 9 / 5;
            // At 300 dpi with n = 17, dark 1000 has become 1017 and bright 970 has become 1000. As
            // 1017 is more than 5 lines past 1000, the border is 1000; a closer pair keeps dark.
            border[x] = dark[x] > bright[x] + halfMm ? bright[x] : dark[x];
        }
    }
}

void CDetectSize3::remove_noize() {
    const int32_t tenMm = workSet.xdpi * 100 / 254;
    for (int index : {int(kShadow), int(kBorder)})
        filtering_edge_data(m_EdgePoints[size_t(index)].data(), uint32_t(m_EdgePoints[size_t(index)].size()),
                            tenMm);
}

// Slant estimate

void CDetectSize3::calc_slant_and_rect() {
    useEdgeCorners = false;
    slantFromTop = true;
    Kdi::tagPOINT s1{0, 0}, s2{0, 0};
    int32_t l1 = 0, r1 = 0, l2 = 0, r2 = 0;
    const bool upperFound = calc_slant_and_width_core(upperIndex(), true, s1, l1, r1);
    const bool lowerFound = calc_slant_and_width_core(lowerIndex(), false, s2, l2, r2);
    // The lower form reports its vector reversed.
    if (s2.y != 0)
        std::swap(s2.x, s2.y);
    const bool shadowFound = m_option.shadowAtTop ? upperFound : lowerFound;
    if (!shadowFound) {
        m_slant = {1, 0};
        calc_rect();
        return;
    }
    bool oneSided = false;
    if (!(m_option.shadowAtTop ? lowerFound : upperFound)) {
        (m_option.shadowAtTop ? s2 : s1) = m_option.shadowAtTop ? s1 : s2;
        // The slant that was found now stands for both sides, so the agreement test below passes
        // by itself. This flag keeps that from counting as two edges confirming each other.
        oneSided = true;
    }
    if (m_option.paperLength > 0 && inputSet.ydpi * kTooLongTenthMm / 254 <= m_option.paperLength) {
        m_slant = {1, 0};
        calc_rect();
        return;
    }
    if (m_option.slantFromBottom) {
        m_slant = s2;
        // When the lower side was not found, s2 is a copy of the upper slant, so the slant still
        // comes from the top.
        slantFromTop = !lowerFound;
    } else {
        m_slant = s1;
        slantFromTop = upperFound;
    }

    const Kdi::tagPOINT t1 = slant_direction(s1), t2 = slant_direction(s2);
    // A side without lines reports the profile's size and -1, which min and max drop here.
    leftColumn = std::min(l1, l2);
    rightColumn = std::max(r1, r2);
    calc_edge_extremes();
    const int64_t dot = int64_t(t1.x) * t2.x + int64_t(t1.y) * t2.y;
    const int64_t crossed = int64_t(t1.x) * t2.y - int64_t(t1.y) * t2.x;
    // For the directions (1000, 0) and (1000, 15), 15000 * 1024 = 15360000 stays below 1000000 *
    // 18 = 18000000, so they agree. Between the two limits the slant is kept, but useEdgeCorners
    // stays false.
    if (std::abs(crossed) * 1024 <= std::abs(dot) * kSlantsAgree)
        useEdgeCorners = !oneSided;
    else if (std::abs(crossed) * 1024 >= std::abs(dot) * kSlantsDisagree)
        m_slant = {1, 0};
}

void CDetectSize3::calc_edge_extremes() {
    const auto& upper = m_EdgePoints[size_t(upperIndex())];
    const auto& lower = m_EdgePoints[size_t(lowerIndex())];
    minEdge = upper.empty() ? kNoEdge : *std::min_element(upper.begin(), upper.end(), CMinEx());
    maxEdge = lower.empty() ? kNoEdge : *std::max_element(lower.begin(), lower.end());
}

// Measures the slant of one edge: smooths the profile, drops unusable lines, reduces it to an
// outline, splits that at its extreme point and sums the pieces of the longer part. The profile is
// changed in place, which later steps build on. left and right are set even when the result is
// false.
bool CDetectSize3::calc_slant_and_width_core(int index, bool upper, Kdi::tagPOINT& slant, int32_t& left,
                                             int32_t& right) {
    std::vector<int32_t>& p = m_EdgePoints[size_t(index)];
    left = firstLine(p);
    right = lastLine(p);
    if (left >= right)
        return false;
    // The median window is 1 mm wide, 11 columns at 300 dpi, and a fixed 3 up to 101 dpi.
    const int32_t window = workSet.xdpi <= 101 ? 3 : workSet.xdpi * 100 / 2540;
    revise_median_ex(p.data() + left, right - left, window);
    const int32_t nearTop = 180 * workWindow() / 100;
    const int32_t searched = workSearched();
    for (int32_t x = left; x < right; ++x) {
        int32_t& v = p[size_t(x)];
        if (upper ? v <= nearTop : v > searched)
            v = kNoEdge;
    }
    std::vector<int32_t> outline;
    int32_t contact = 0;
    get_outline_ex(p.data(), left, right, outline, contact, upper);
    std::vector<int32_t> parts[2];
    get_sep_xvec_ex(p.data(), outline, parts, upper);
    const std::vector<int32_t>& a = parts[0];
    const std::vector<int32_t>& b = parts[1];
    const int32_t spanA = a.back() - a.front();
    const int32_t spanB = b.front() - b.back();
    // An extreme line met first at column 300 and last at 2200 gives a flat stretch of 1900. If
    // neither part is longer than that, the edge is straight, and the zero component tells
    // calc_points so.
    const int32_t flat = p[size_t(a.back())] == p[size_t(b.back())] ? b.back() - a.back() : 0;
    if (spanA <= flat && spanB <= flat) {
        slant = {flat, 0};
        return true;
    }
    const bool useB = !(spanA > spanB);
    std::vector<Kdi::tagPOINT> vecs;
    get_pvec(p.data(), useB ? b : a, vecs);
    std::erase_if(vecs, CRemovePVec{tolerance});
    if (vecs.empty())
        return false;
    if (vecs.size() > 1) {
        const Kdi::tagPOINT ref = *std::max_element(vecs.begin(), vecs.end(), CMaxLengthVec2());
        const double s = double(ref.y) / double(ref.x);
        std::erase_if(vecs, CRemovePVec2{s + kSlopeBand, s - kSlopeBand});
    }
    // Adding the vectors instead of averaging their slopes lets long pieces count for more.
    const Kdi::tagPOINT sum = std::for_each(vecs.begin(), vecs.end(), CSumPVec()).sum;
    // A sum of (2000, 40) is reported as {2000, 40} from the right part and {40, 2000} from the
    // left. For a lower edge the parts slope the other way, which is why calc_slant_and_rect swaps
    // its components.
    slant = useB ? sum : Kdi::tagPOINT{sum.y, sum.x};
    return true;
}

// Used when no slant is applied: the shadow gives the columns and the border can only widen them.
// With no shadow line the left column stays 0.
void CDetectSize3::calc_rect() {
    leftColumn = 0;
    rightColumn = 0;
    for (int index : {int(kShadow), int(kBorder)}) {
        const auto& p = m_EdgePoints[size_t(index)];
        const int32_t f = firstLine(p), l = lastLine(p);
        if (l < 0)
            continue;
        if (index == kShadow) {
            leftColumn = f;
            rightColumn = l;
        } else {
            leftColumn = std::min(leftColumn, f);
            rightColumn = std::max(rightColumn, l);
        }
    }
    calc_edge_extremes();
}

// Corners

void CDetectSize3::calc_points() {
    if (m_slant.x == 0 || m_slant.y == 0) {
        if (useEdgeCorners)
            set_pos_from_edge();
        else
            set_pos_from_rct();
        set_check_points();
        return;
    }
    const Kdi::tagPOINT dir = slant_direction(m_slant);
    const SlantFrame frame{dir.x, dir.y};
    int64_t i[6];
    calc_intercept(i);
    // Set a uses the chosen side columns and set b the widened ones. Both run lower left, lower
    // right, upper right, upper left.
    const Kdi::tagPOINT a[4] = {frame.cross(i[0], i[3]), frame.cross(i[0], i[1]), frame.cross(i[2], i[1]),
                                frame.cross(i[2], i[3])};
    Kdi::tagPOINT b[4] = {frame.cross(i[0], i[5]), frame.cross(i[0], i[4]), frame.cross(i[2], i[4]),
                          frame.cross(i[2], i[5])};
    Kdi::tagPOINT r[4];
    compare_points_result(a, b, workSet.ydpi * 1000 / 25400, r);
    const bool falling = m_slant.x > m_slant.y;
    for (int k = 0; k < 4; ++k)
        corner[falling ? k : (k + 1) % 4] = r[k];
    // Taken before the margin moves the corners, so that check_document_line can compare the
    // profile with the outline as it was found.
    set_check_points();
    if (cornerMargin == 0)
        return;
    const int64_t l = slantLength(m_slant);
    const int64_t mm = cornerMargin, sx = m_slant.x, sy = m_slant.y;
    // Moves per corner, in units of mm / l.
    const int64_t moves[2][4][2] = {
        {{sx + 2 * sy, sy - 2 * sx}, {2 * sy - sx, -2 * sx - sy}, {-sx - sy, sx - sy}, {sx - sy, sx + sy}},
        {{sx + sy, sy - sx}, {sy - 2 * sx, -2 * sy - sx}, {-2 * sx - sy, sx - 2 * sy}, {sx - sy, sx + sy}}};
    const auto& table = moves[falling ? 0 : 1];
    // For the slant {1000, 10}, l is 1000; with mm = 11, corner 0 moves 11 * 1020 / 1000 = 11 to
    // the right and 11 * -1990 / 1000 = -21, so upwards. Lower corners move in about twice as far
    // vertically as upper ones. l cannot be 0, as neither component is.
    for (int k = 0; k < 4; ++k) {
        corner[k].x = narrowed(corner[k].x + mm * table[k][0] / l);
        corner[k].y = narrowed(corner[k].y + mm * table[k][1] / l);
    }
}

void CDetectSize3::set_check_points() {
    checkPoints[0] = corner[0];
    // Going by corner 3 follows the upper edge and going by corner 1 the lower one, so the points
    // trace the edge that gave the slant.
    checkPoints[1] = slantFromTop ? corner[3] : corner[1];
    checkPoints[2] = corner[2];
}

void CDetectSize3::calc_intercept(int64_t i[6]) {
    const Kdi::tagPOINT dir = slant_direction(m_slant);
    const SlantFrame frame{dir.x, dir.y};
    const auto& lower = m_EdgePoints[size_t(lowerIndex())];
    const auto& top =
        m_option.shadowAtTop ? m_EdgePoints[size_t(upperIndex())] : m_EdgePoints[CCalcEdge3::kDarkRun];
    const auto& shadow = m_EdgePoints[kShadow];
    const auto& border = m_EdgePoints[kBorder];
    // Each extreme starts at the opposite end of the range, so the first real line replaces it.
    // The rows end up at the outermost points of the two edges, the columns at those of the shadow
    // and the border.
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min(),
                      highest = std::numeric_limits<int32_t>::max();
    int64_t lowerRow = lowest, upperRow = highest;
    int64_t shadowColMax = lowest, shadowColMin = highest, borderColMax = lowest, borderColMin = highest;
    const int32_t from = std::max(leftColumn, 0);
    const int32_t to = std::min<int32_t>(rightColumn, int32_t(shadow.size()));
    for (int32_t x = from; x < to; ++x) {
        const size_t k = size_t(x);
        if (isLine(lower[k]))
            lowerRow = std::max(lowerRow, frame.row(x, lower[k]));
        if (isLine(top[k]))
            upperRow = std::min(upperRow, frame.row(x, top[k]));
        if (isLine(shadow[k])) {
            shadowColMax = std::max(shadowColMax, frame.col(x, shadow[k]));
            shadowColMin = std::min(shadowColMin, frame.col(x, shadow[k]));
        }
        if (isLine(border[k])) {
            borderColMax = std::max(borderColMax, frame.col(x, border[k]));
            borderColMin = std::min(borderColMin, frame.col(x, border[k]));
        }
    }
    i[0] = lowerRow;
    i[1] = shadowColMax;
    i[2] = upperRow;
    i[3] = shadowColMin;
    i[4] = std::max(shadowColMax, borderColMax);
    i[5] = std::min(shadowColMin, borderColMin);
    const int32_t q = workSearched(), n = workWindow();
    // The shadow alone fixes a side only if both edges lie clear of the scan's ends and the sheet
    // stops short of the border column there. Otherwise the side takes the value widened by the
    // border.
    const bool inside = useEdgeCorners && maxEdge < q - n - 1 && minEdge > n + 1;
    const bool leftAtBorder = !inside || leftColumn <= 0;
    const bool rightAtBorder = !inside || int64_t(rightColumn) + 1 >= int64_t(shadow.size());
    if (rightAtBorder)
        i[1] = i[4];
    if (leftAtBorder)
        i[3] = i[5];
}

void CDetectSize3::compare_points_result(const Kdi::tagPOINT a[4], Kdi::tagPOINT b[4], int32_t len,
                                         Kdi::tagPOINT out[4]) {
    const Kdi::tagPOINT dir = slant_direction(m_slant);
    const SlantFrame frame{dir.x, dir.y};
    const int32_t l = slantLength(m_slant);
    if (l >= 1) {
        // Pull the widened set 1 mm inwards.
        const int64_t m = int64_t(len) * (int64_t(dir.x) + dir.y),
                      n = int64_t(len) * (int64_t(dir.y) - dir.x);
        // With len 11, dir (1000, 10) and l 1000, dm is 11 and dn is -10, so the lower left point
        // goes 11 right and 10 up.
        const int64_t dm = m / l, dn = n / l;
        const int64_t moves[4][2] = {{dm, dn}, {dn, -dm}, {-dm, -dn}, {-dn, dm}};
        for (int k = 0; k < 4; ++k) {
            b[k].x = narrowed(b[k].x + moves[k][0]);
            b[k].y = narrowed(b[k].y + moves[k][1]);
        }
    }
    // The result is the smallest rectangle along the slant that holds all eight points, up to
    // rounding, so on each side the set that reaches further decides.
    int64_t rowMax = std::numeric_limits<int64_t>::min(), rowMin = std::numeric_limits<int64_t>::max();
    int64_t colMax = rowMax, colMin = rowMin;
    const auto widen = [&](Kdi::tagPOINT p) {
        const int64_t r = frame.row(p.x, p.y), c = frame.col(p.x, p.y);
        rowMax = std::max(rowMax, r);
        rowMin = std::min(rowMin, r);
        colMax = std::max(colMax, c);
        colMin = std::min(colMin, c);
    };
    for (int k = 0; k < 4; ++k)
        widen(a[k]);
    for (int k = 0; k < 4; ++k)
        widen(b[k]);
    out[0] = frame.cross(rowMax, colMin);
    out[1] = frame.cross(rowMax, colMax);
    out[2] = frame.cross(rowMin, colMax);
    out[3] = frame.cross(rowMin, colMin);
}

void CDetectSize3::set_pos_from_rct() {
    const int32_t mm = cornerMargin;
    // Half the margin is taken off sideways and the whole of it above and below: 11 gives 5 and
    // 11.
    corner[0] = {leftColumn + mm / 2, maxEdge - mm};
    corner[1] = {rightColumn - mm / 2, maxEdge - mm};
    corner[2] = {rightColumn - mm / 2, minEdge + mm};
    corner[3] = {leftColumn + mm / 2, minEdge + mm};
}

void CDetectSize3::set_pos_from_edge() {
    const auto& shadow = m_EdgePoints[kShadow];
    const int32_t length = int32_t(shadow.size());
    // A side that reaches the scan's border stays there; otherwise the shadow's own end column is
    // used.
    const int32_t left = leftColumn > 0 ? firstLine(shadow) : 0;
    const int32_t right = int64_t(rightColumn) + 1 < length ? lastLine(shadow) : length - 1;
    const int32_t mm = cornerMargin;
    corner[0] = {left + mm / 2, maxEdge - mm};
    corner[1] = {right - mm / 2, maxEdge - mm};
    corner[2] = {right - mm / 2, minEdge + mm};
    corner[3] = {left + mm / 2, minEdge + mm};
}

// Result record

void CDetectSize3::make_result() {
    // Must come first: the window, the searched lines and the 1 mm below are in input units, so
    // the corners and edges have to be as well.
    revise_datas();
    const int32_t n = window(), q = linesSearched();
    const int32_t mm1 = inputSet.xdpi * 1000 / 25400;
    m_rect.left = std::max(0, std::min(corner[0].x, leftColumn + mm1));
    m_rect.right = std::min(inputSet.width, std::max(corner[2].x, rightColumn - mm1));
    // With q = 3000 and n = 17, a corner at 2990 lies within a window of the scan's end and gives
    // 2990. With the shadow at the bottom, an edge at 2950 is taken instead, since 2950 + 34 is
    // still below 3000.
    if (q < int64_t(corner[1].y) + n) {
        m_rect.lower = std::min(q, corner[1].y);
        if (!m_option.shadowAtTop && int64_t(maxEdge) + 2 * n < q)
            m_rect.lower = maxEdge;
    } else {
        m_rect.lower = maxEdge;
    }
    if (corner[3].y < n) {
        m_rect.upper = std::max(corner[3].y, 0);
        if (m_option.shadowAtTop && int64_t(minEdge) + 2 * n > 0)
            m_rect.upper = minEdge;
    } else {
        m_rect.upper = minEdge;
    }
    revise_result();
}

void CDetectSize3::revise_datas() {
    const int32_t xd = inputSet.xdpi, yd = inputSet.ydpi;
    if (xd != yd) {
        const auto scale = [](int32_t v, int32_t num, int32_t den) {
            return narrowed(int64_t(v) * num / den);
        };
        // Undoes revise_resolution along the axis it reduced, slant component included: at 600 by
        // 300 dpi column 100 becomes 200 again.
        if (yd < xd) {
            for (auto& c : corner)
                c.x = scale(c.x, xd, yd);
            m_slant.x = scale(m_slant.x, xd, yd);
            leftColumn = scale(leftColumn, xd, yd);
            rightColumn = scale(rightColumn, xd, yd);
        } else {
            for (auto& c : corner)
                c.y = scale(c.y, yd, xd);
            m_slant.y = scale(m_slant.y, yd, xd);
            maxEdge = scale(maxEdge, yd, xd);
            minEdge = scale(minEdge, yd, xd);
        }
    }
    workSet = inputSet;
}

// Plausibility checks: the first that fails ends the chain.
void CDetectSize3::revise_result() {
    if (!check_inner_error()) {
        roll_back_result();
        return;
    }
    // A false here only ends the chain. It is also returned when the sheet ended inside the scan
    // and the result is kept.
    if (!check_image_length())
        return;
    if (!check_sensor_pos())
        return;
    check_document_line();
}

bool CDetectSize3::check_inner_error() const {
    return corners_in_order(corner, m_slant);
}

bool CDetectSize3::check_image_length() {
    const int64_t usable = int64_t(linesSearched()) - m_option.topMargin - window();
    if (m_option.paperLength != 0 && usable < m_option.paperLength) {
        roll_back_result();
        return false;
    }
    // The sheet must fall more than 10 mm short to count as ended: at 300 dpi with 3400 usable
    // lines and no lengthMargin, that is a height below 3400 - 118 = 3282.
    const int32_t yd = inputSet.ydpi;
    // The sheet ended inside the scan: the result stands unchecked.
    if (int64_t(m_rect.lower) - m_rect.upper < usable - m_option.lengthMargin - yd * 10000 / 25400)
        return false;
    // From here on the sheet reaches the scan's end. A slant taken from its lower edge is then
    // given up, unless lengthMargin is at least 5 mm, 59 lines at 300 dpi.
    if (slantFromTop || m_option.lengthMargin >= yd * 5000 / 25400)
        return true;
    roll_back_result();
    return false;
}

bool CDetectSize3::check_sensor_pos() {
    const Kdi::tagPOINT* sensors = m_option.sensorPos;
    // One negative coordinate in either sensor switches the check off.
    for (int k = 0; k < 2; ++k)
        if (sensors[k].x < 0 || sensors[k].y < 0)
            return true;
    // One sensor within tolerance of the upper edge is enough. The edge's height is interpolated
    // at the sensor's column: from (100, 50) to (2100, 90), column 1100 gives 50 + 40 * 1000 /
    // 2000 = 70.
    for (int k = 0; k < 2; ++k) {
        const int32_t xs = sensors[k].x, ys = sensors[k].y;
        const Kdi::tagPOINT e0 = corner[3].x < xs ? corner[3] : corner[0];
        const Kdi::tagPOINT e1 = corner[3].x < xs ? corner[2] : corner[3];
        const int64_t ye =
            e0.x == e1.x ? corner[3].y
                         : e0.y + (int64_t(e1.y) - e0.y) * (int64_t(xs) - e0.x) / (int64_t(e1.x) - e0.x);
        if (std::abs(ys - ye) <= tolerance)
            return true;
    }
    if (m_option.shadowAtTop)
        roll_back_result();
    else
        roll_back_slant_result();
    return false;
}

bool CDetectSize3::check_document_line() {
    const int index = slantFromTop ? upperIndex() : lowerIndex();
    const auto& p = m_EdgePoints[size_t(index)];
    const int32_t first = firstLine(p), last = lastLine(p);
    const auto along = [](Kdi::tagPOINT a, Kdi::tagPOINT b, int64_t x) -> int64_t {
        return a.x == b.x ? a.y : a.y + (int64_t(b.y) - a.y) * (x - a.x) / (int64_t(b.x) - a.x);
    };
    const Kdi::tagPOINT* cp = checkPoints;
    int64_t off = 0;
    for (int32_t x = first; x < last; ++x) {
        const int64_t expected = x == cp[1].x  ? cp[1].y
                                 : x < cp[1].x ? along(cp[0], cp[1], x)
                                               : along(cp[1], cp[2], x);
        if (std::abs(p[size_t(x)] - expected) > tolerance)
            ++off;
    }
    // Of 1000 columns, 499 may be off and 500 may not. A profile with no line or just one fails
    // too, because the right side is then 0 or negative.
    if (off < (int64_t(last) - first) / 2)
        return true;
    if (index == kBorder)
        roll_back_slant_result();
    else
        roll_back_result();
    return false;
}

// Roll-backs

void CDetectSize3::roll_back_result() {
    // Gives up the page that was found: the rectangle comes from the option's margins, and its
    // lower end is the last searched line.
    m_slant = {1, 0};
    m_rect.left = std::max(m_option.leftMargin, 0);
    m_rect.upper = std::max(m_option.topMargin, 0);
    m_rect.right = inputSet.width - m_option.rightMargin;
    if (m_rect.right < 0)
        m_rect.right = inputSet.width - m_rect.left;
    m_rect.lower = linesSearched();
    corners_from_rect();
}

// Straightens the result but keeps the sides that do not depend on the slant. The edge that gave
// the slant moves outwards, to the top margin or to the last searched line, so that straightening
// does not cut into the sheet there.
void CDetectSize3::roll_back_slant_result() {
    m_slant = {1, 0};
    if (slantFromTop)
        m_rect.upper = std::min(m_rect.upper, m_option.topMargin);
    else
        m_rect.lower = std::max(m_rect.lower, linesSearched());
    if (m_rect.left < 0)
        m_rect.left = 0;
    if (m_rect.right < 0)
        m_rect.right = inputSet.width - m_rect.left;
    if (m_rect.upper < 0)
        m_rect.upper = 0;
    corners_from_rect();
}

void CDetectSize3::corners_from_rect() {
    corner[0] = {m_rect.left, m_rect.lower};
    corner[1] = {m_rect.right, m_rect.lower};
    corner[2] = {m_rect.right, m_rect.upper};
    corner[3] = {m_rect.left, m_rect.upper};
}
