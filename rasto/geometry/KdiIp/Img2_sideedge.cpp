/*
 * Collects the bright outline of a sheet line by line and turns it into a slant, a bounding
 * rectangle and four corners. Initialize sets the geometry and clears old results; Image or Line
 * then feeds lines from the top down, and Calc evaluates what has arrived. Each accepted line adds
 * one left and one right entry, while the per-column arrays keep running state between lines. Calc
 * works on copies in square pixels: it smooths the four sequences, picks a slant, fits the
 * rectangle and the corners, and scales them back. GetResult only hands out what the last Calc
 * stored.
 */
#include "geometry/KdiIp/Img2_sideedge.h"

#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

// The cosine comes to about -0.164, so the limit is roughly 0.027 of 2^20, a little over 28,000.
// SelectSlantFromSquare compares its ratings with it.
const int64_t THRESHOLD_VERTICAL_COSINE = [] {
    const double c = std::cos(89.7);
    return static_cast<int64_t>(c * c * 1024 * 1024);
}();

namespace {

// Gives an index into the sequence, not the stored position; -1 means that no entry is an edge.
// lastEdge follows the same convention, so callers test just the first one for a negative result.
int32_t firstEdge(const std::vector<int32_t>& v) {
    const auto it = std::find_if(v.begin(), v.end(), isEdge);
    return it == v.end() ? -1 : int32_t(it - v.begin());
}

int32_t lastEdge(const std::vector<int32_t>& v) {
    for (size_t i = v.size(); i-- > 0;)
        if (isEdge(v[i]))
            return int32_t(i);
    return -1;
}

// Outline of a sequence's isEdge stretch, narrowed by margin at both ends when
// that leaves something; the ends are moved onto entries.
std::vector<int32_t> calc_outline(const std::vector<int32_t>& v, int32_t margin, bool smallest) {
    std::vector<int32_t> outline;
    int32_t first = firstEdge(v), last = lastEdge(v);
    // A single entry has no direction, so fewer than two give an empty outline, which CalcSlant
    // takes as a failure.
    if (first < 0 || first >= last)
        return outline;
    // With entries from 10 to 100 and a margin of 5 the stretch becomes 15 to 95. From 10 to 19 it
    // would cross over (15 against 14), so the short stretch keeps its full length.
    if (first + margin < last - margin) {
        first += margin;
        last -= margin;
    }
    // The margin may have landed in a gap. Both ends move inwards until they sit on real entries,
    // because the outline is built from the values there.
    while (first < last && !isEdge(v[size_t(first)]))
        ++first;
    while (last > first && !isEdge(v[size_t(last)]))
        --last;
    if (first >= last)
        return outline;
    int32_t contact = 0;
    get_outline_ex(v.data(), first, last, outline, contact, smallest);
    return outline;
}

// The longest step between neighbouring vertices (first on ties), as
// (index distance, value difference); false below one index.
bool longestStep(const std::vector<int32_t>& v, const std::vector<int32_t>& outline, Kdi::tagPOINT& step) {
    int32_t best = 0;
    for (size_t i = 1; i < outline.size(); ++i) {
        // The outline holds indices into v, so the length compared is the distance along the
        // sequence; the difference in value plays no part in the choice.
        const int32_t d = outline[i] - outline[i - 1];
        if (d > best) {
            best = d;
            step = {d, v[size_t(outline[i])] - v[size_t(outline[i - 1])]};
        }
    }
    return best >= 1;
}

// Resampled to count entries, entry i taking entry i * num / den.
std::vector<int32_t> resampled(const std::vector<int32_t>& v, int64_t count, int64_t num, int64_t den) {
    // With num 600 and den 300, entries 0, 1, 2 take the source entries 0, 2, 4. The index is
    // capped at the last source entry, and an empty source gives zeros.
    std::vector<int32_t> out(size_t(std::max<int64_t>(count, 0)));
    for (size_t i = 0; i < out.size() && !v.empty(); ++i)
        out[i] = v[std::min(size_t(int64_t(i) * num / den), v.size() - 1)];
    return out;
}

// Entries without an edge are left alone, so that the marker is not scaled into something that
// looks like a position.
void scaleValues(std::vector<int32_t>& v, int64_t num, int64_t den) {
    for (int32_t& e : v)
        if (isEdge(e))
            e = narrowed(int64_t(e) * num / den);
}

} // namespace

int32_t CDetectSlantAndSize_SideEdge::Initialize(const tagKDIIMAGEINFO* page, const tagOPTION* option) {
    if (page == nullptr || option == nullptr)
        return kImg2BadArgument;
    // Old results go before the page is checked, so a rejected page leaves the object not ready
    // and Line and Calc refuse to run. A null argument returns earlier and keeps the previous
    // state.
    Release();
    m_option = *option;
    m_option.size = kKeptOptionSize;
    if (page->lBps != 8 || page->lBps * page->lSpp < 8 || page->lWidth <= 0 || page->lXResolution <= 0 ||
        page->lYResolution <= 0)
        return kImg2BadArgument;
    m_width = page->lWidth;
    m_bps = page->lBps;
    m_spp = page->lSpp;
    m_xdpi = page->lXResolution;
    m_ydpi = page->lYResolution;
    // Lengths in micrometres become pixels, rounded down: 5000 at 300 dpi gives 59. The minimum
    // run is converted once per direction because the two resolutions may differ.
    m_border = static_cast<int32_t>(int64_t(m_option.border) * m_xdpi / kMicrometresPerInch);
    m_runX = static_cast<int32_t>(int64_t(m_option.minRun) * m_xdpi / kMicrometresPerInch);
    m_runY = static_cast<int32_t>(int64_t(m_option.minRun) * m_ydpi / kMicrometresPerInch);
    try {
        // The column arrays have their full width from the start, since trackColumns indexes them
        // by absolute column. The left and right sequences grow by one entry per line instead.
        m_top.assign(size_t(m_width), kNoEdge);
        m_columnRun.assign(size_t(m_width), 0);
        m_bottom.assign(size_t(m_width), kNoEdge);
    } catch (const std::bad_alloc&) {
        Release();
        return kImg2NoMemory;
    }
    // Set last, so that the object counts as ready only once its arrays exist.
    m_ready = true;
    return 0;
}

// The option and the page geometry stay; the sequences, the line count and the results are reset.
// GetResult then gives an empty rectangle, zero corners and the level slant (1, 0).
void CDetectSlantAndSize_SideEdge::Release() {
    m_left.clear();
    m_right.clear();
    m_top.clear();
    m_columnRun.clear();
    m_bottom.clear();
    m_lineCount = 0;
    m_ready = false;
    m_slant = {1, 0};
    m_rect = {};
    std::fill(std::begin(m_corner), std::end(m_corner), Kdi::tagPOINT{0, 0});
}

int32_t CDetectSlantAndSize_SideEdge::Image(const tagKDIIMAGEINFO* band) {
    if (band == nullptr)
        return kImg2BadArgument;
    // An empty band is accepted before the ready check, so it succeeds even on an object that is
    // not initialized.
    if (band->lHeight == 0)
        return 0;
    if (band->lBps != 8 || !m_ready)
        return kImg2BadArgument;
    // A band must hold lines of the page's width.
    if (band->pImg == nullptr || band->lHeight < 0 || band->lWidth != m_width || band->lSpp != m_spp ||
        int64_t(band->lSync) < int64_t(m_width) * m_spp)
        return kImg2BadArgument;
    // Line expects a pointer to the first column after the left border, not to column 0. A caller
    // that uses Line directly must apply the same offset.
    const int64_t skip = int64_t(m_border) * m_spp;
    // Stops at the first line that fails; the lines taken before it remain part of the page.
    for (int32_t y = 0; y < band->lHeight; ++y)
        if (const int32_t r = Line(band->pImg + int64_t(y) * band->lSync + skip); r != 0)
            return r;
    return 0;
}

int32_t CDetectSlantAndSize_SideEdge::Line(const unsigned char* line) {
    if (line == nullptr || m_lineCount >= kMaxLines || !m_ready)
        return kImg2BadArgument;
    // Initialize lets other sample counts through, so a page with 2 or 4 samples a pixel is turned
    // down here, at its first line.
    if (m_spp != 1 && m_spp != 3)
        return kImg2BadArgument;
    try {
        // The entries are added as "no edge" first and the scan overwrites them only on success. A
        // line without a sheet thus still holds its place, and the index stays equal to the line
        // number.
        m_left.push_back(kNoEdge);
        m_right.push_back(kNoEdge);
    } catch (const std::bad_alloc&) {
        return kImg2NoMemory;
    }
    if (m_spp == 1)
        GrayLine(line);
    else
        ColorLine2(line);
    // Counted after the scan, because trackColumns reads m_lineCount as the number of the current
    // line.
    ++m_lineCount;
    return 0;
}

bool CDetectSlantAndSize_SideEdge::bright(const unsigned char* px, bool colour) const {
    if (!colour)
        return px[0] > m_option.brightLevel;
    return px[0] >= m_option.brightLevel || px[1] >= m_option.brightLevel || px[2] >= m_option.brightLevel;
}

void CDetectSlantAndSize_SideEdge::GrayLine(const unsigned char* line) {
    // Both borders are left out; k and l count from the left border, and m_border is added back
    // when an edge is stored.
    const int32_t n = m_width - 2 * m_border;
    int32_t left = kNoEdge, right = kNoEdge, k = 0;
    // The run is counted before the current pixel: Rx + 2 bright pixels.
    for (int32_t j = 0; k < n; ++k) {
        if (!bright(line + k, false)) {
            j = 0;
        } else if (j > m_runX) {
            // With m_runX 2, a border of 10 and bright pixels from k = 5, the hit comes at k = 8
            // with j = 3, giving column 15, the first pixel of the run.
            left = m_border + k - j;
            break;
        } else {
            ++j;
        }
    }
    if (!isEdge(left))
        return;
    // The search from the right stops short of the pixel where the left search ended, so it can't
    // go past that point into the left edge.
    for (int32_t l = n - 1, r = 0; l > k; --l) {
        if (!bright(line + l, false)) {
            r = 0;
        } else if (r > m_runX) {
            right = m_border + l + r;
            break;
        } else {
            ++r;
        }
    }
    // Both edges are stored or neither is. CalcCore relies on this pairing when it subtracts one
    // from the other.
    if (right > left) {
        m_left.back() = left;
        m_right.back() = right;
    }
    // Columns are tracked once a left run was found, even if the right one was not. A line that
    // returned earlier neither advances nor resets the column counters.
    trackColumns(line, 1, false);
}

void CDetectSlantAndSize_SideEdge::ColorLine2(const unsigned char* line) {
    const int32_t n = m_width - 2 * m_border;
    int32_t left = kNoEdge, right = kNoEdge, k = 0;
    // Here the run includes the current pixel: Rx + 1 bright pixels.
    for (int32_t run = 0; k < n; ++k) {
        // The factor 3 steps over whole pixels, and a single bright sample of the three is enough
        // to continue the run.
        run = bright(line + 3 * int64_t(k), true) ? run + 1 : 0;
        if (run >= m_runX + 1) {
            left = m_border + k - run;
            break;
        }
    }
    if (!isEdge(left))
        return;
    for (int32_t l = n - 1, run = 0; l > k; --l) {
        run = bright(line + 3 * int64_t(l), true) ? run + 1 : 0;
        if (run >= m_runX + 1) {
            right = m_border + l + run;
            break;
        }
    }
    if (right > left) {
        m_left.back() = left;
        m_right.back() = right;
    }
    trackColumns(line, 3, true);
}

// Uses absolute columns for the arrays but subtracts the border for the pixel address, since line
// starts after the border.
void CDetectSlantAndSize_SideEdge::trackColumns(const unsigned char* line, int32_t step, bool colour) {
    const int32_t y = m_lineCount;
    for (int32_t x = m_border; x < m_width - m_border; ++x) {
        const size_t c = size_t(x);
        if (!bright(line + int64_t(x - m_border) * step, colour)) {
            m_columnRun[c] = 0;
            continue;
        }
        // Only a run longer than m_runY counts, so short specks leave no mark. The top is set
        // once, by the first such run, while the bottom moves on with each further line of any
        // long run.
        if (++m_columnRun[c] > m_runY) {
            if (!isEdge(m_top[c]))
                m_top[c] = std::max(y - m_columnRun[c], 0);
            m_bottom[c] = y;
        }
    }
}

// May be called again, also after more lines, because the collected sequences are not changed by
// the evaluation.
int32_t CDetectSlantAndSize_SideEdge::Calc(const tagOPTION*) {
    if (!m_ready)
        return kImg2BadArgument;
    return CalcCore();
}

// A null pointer skips that result. corners must have room for four points.
int32_t CDetectSlantAndSize_SideEdge::GetResult(tagEDGERECT* rect, Kdi::tagPOINT* slant,
                                                Kdi::tagPOINT* corners) const {
    if (rect != nullptr)
        *rect = m_rect;
    if (slant != nullptr)
        *slant = m_slant;
    if (corners != nullptr)
        std::copy(std::begin(m_corner), std::end(m_corner), corners);
    return 0;
}

void CDetectSlantAndSize_SideEdge::GetInformation(tagOPTION* option) const {
    if (option == nullptr)
        return;
    // The caller's size limits the copy, so a shorter record receives just its leading part. The
    // copy overwrites the size field, which is why it is saved first and put back at the end.
    const uint32_t size = option->size;
    const size_t bytes = std::min<size_t>(size, kKeptOptionSize);
    const auto* from = reinterpret_cast<const unsigned char*>(&m_option);
    std::copy(from, from + bytes, reinterpret_cast<unsigned char*>(option));
    option->size = size;
}

// Evaluation

int32_t CDetectSlantAndSize_SideEdge::CalcCore() {
    Work w;
    try {
        w.left = m_left;
        w.right = m_right;
        w.top = m_top;
        w.bottom = m_bottom;
        // Must come before the lengths below are used: they are in pixels of the smaller
        // resolution, and the sequences have to be in the same unit.
        CompressLine(w);
    } catch (const std::bad_alloc&) {
        return kImg2NoMemory;
    }
    const int32_t dpi = std::min(m_xdpi, m_ydpi);
    // At 300 dpi, 1000 micrometres give 11 pixels and 10000 give 118. These serve as the margins,
    // filter lengths and smallest page size of the later steps.
    w.m1 = static_cast<int32_t>(int64_t(dpi) * 1000 / kMicrometresPerInch);
    w.m10 = static_cast<int32_t>(int64_t(dpi) * 10000 / kMicrometresPerInch);
    const int64_t thin = int64_t(dpi) * m_option.minRun / kMicrometresPerInch;
    // Lines on which the bright stretch is narrower than the minimum run lose both edges, which
    // keeps the pairing intact. The column sequences are not touched.
    for (size_t i = 0; i < w.left.size(); ++i)
        if (isEdge(w.left[i]) && int64_t(w.right[i]) - w.left[i] < thin)
            w.left[i] = w.right[i] = kNoEdge;
    // CalcSlant smooths the sequences in w, and CalcRect and CalcFourPoint read those smoothed
    // values, so the order matters.
    const bool sloped = CalcSlant(w);
    CalcRect(w);
    if (!sloped) {
        m_slant = {1, 0};
        cornersFromRect();
    } else {
        CalcFourPoint(w);
    }
    // Runs last, as the corners are derived from the rectangle and the slant while both are still
    // in square pixels.
    convertBack();
    return 0;
}

// Square pixels at the smaller resolution: columns or lines of the finer
// direction are thinned out, and positions along it scaled down.
void CDetectSlantAndSize_SideEdge::CompressLine(Work& w) const {
    w.width = m_width;
    w.lines = m_lineCount;
    // At 600 by 300 dpi, left and right positions are halved and every second column of top and
    // bottom is kept. Line numbers and the line count need no change.
    if (m_xdpi > m_ydpi) {
        scaleValues(w.left, m_ydpi, m_xdpi);
        scaleValues(w.right, m_ydpi, m_xdpi);
        w.width = static_cast<int32_t>(int64_t(m_width) * m_ydpi / m_xdpi);
        w.top = resampled(w.top, w.width, m_xdpi, m_ydpi);
        w.bottom = resampled(w.bottom, w.width, m_xdpi, m_ydpi);
    } else if (m_xdpi < m_ydpi) {
        w.lines = static_cast<int32_t>(int64_t(m_lineCount) * m_xdpi / m_ydpi);
        w.left = resampled(w.left, w.lines, m_ydpi, m_xdpi);
        w.right = resampled(w.right, w.lines, m_ydpi, m_xdpi);
        scaleValues(w.top, m_xdpi, m_ydpi);
        scaleValues(w.bottom, m_xdpi, m_ydpi);
    }
}

// Undoes CompressLine for the results alone, along the direction that was reduced. The far side of
// the rectangle is held to the page; corners are not, since a slanted sheet's fitted corner may
// fall outside it.
void CDetectSlantAndSize_SideEdge::convertBack() {
    if (m_xdpi == m_ydpi)
        return;
    if (m_xdpi > m_ydpi) {
        const auto back = [&](int32_t v) { return narrowed(int64_t(v) * m_xdpi / m_ydpi); };
        for (Kdi::tagPOINT& c : m_corner)
            c.x = back(c.x);
        m_rect.left = back(m_rect.left);
        m_rect.right = std::min(back(m_rect.right), m_width);
        m_slant = scale_slant(m_slant, m_xdpi, m_ydpi, 1, 1);
    } else {
        const auto back = [&](int32_t v) { return narrowed(int64_t(v) * m_ydpi / m_xdpi); };
        for (Kdi::tagPOINT& c : m_corner)
            c.y = back(c.y);
        m_rect.upper = back(m_rect.upper);
        m_rect.lower = std::min(back(m_rect.lower), m_lineCount);
        m_slant = scale_slant(m_slant, 1, 1, m_ydpi, m_xdpi);
    }
}

bool CDetectSlantAndSize_SideEdge::CalcSlant(Work& w) {
    m_slant = {-1, 0};
    std::vector<int32_t>* sequences[4] = {&w.left, &w.right, &w.top, &w.bottom};
    for (std::vector<int32_t>* s : sequences) {
        const int32_t first = firstEdge(*s), last = lastEdge(*s);
        // All four sides need at least two entries. One side without them makes the page unsloped,
        // and CalcCore falls back to the level slant and the rectangle's corners.
        if (first < 0 || first == last)
            return false;
        revise_median_ex(s->data() + first, last - first, w.m1);
    }
    // Kept apart from the loop above, so this filter runs only once the four sides have proved
    // usable.
    for (std::vector<int32_t>* s : sequences)
        filtering_edge_data(s->data(), uint32_t(s->size()), w.m10);

    const int32_t h = w.m1 / 2;
    // The order top, left, bottom, right must match the indices used in SelectSlantFromSquare.
    const std::vector<int32_t> outlines[4] = {calc_outline(w.top, h, true), calc_outline(w.left, h, true),
                                              calc_outline(w.bottom, h, false),
                                              calc_outline(w.right, h, false)};
    for (const auto& o : outlines)
        if (o.size() < 2)
            return false;
    Kdi::tagPOINT top, left, bottom, right;
    if (!longestStep(w.top, outlines[0], top) || !longestStep(w.left, outlines[1], left) ||
        !longestStep(w.bottom, outlines[2], bottom) || !longestStep(w.right, outlines[3], right))
        return false;
    // The side vectors run along lines: (column difference, line distance).
    std::swap(left.x, left.y);
    // A left edge moving from column 100 to 110 over 500 lines comes out of longestStep as (500,
    // 10) and becomes (10, 500), comparable with the top and bottom vectors.
    std::swap(right.x, right.y);
    const Kdi::tagPOINT square[4] = {top, left, bottom, right};
    Kdi::tagPOINT s{-1, 0};
    SelectSlantFromSquare(square, s);
    // With no pair chosen, the side with the longest straight step decides. Ties go to top before
    // left, bottom before right, and the top or left winner before the other.
    if (s.x == -1 || (s.x == 0 && s.y == 0)) {
        const Kdi::tagPOINT first = top.x >= left.y ? top : left;
        const int32_t firstExtent = std::max(top.x, left.y);
        const Kdi::tagPOINT second = bottom.x >= right.y ? bottom : right;
        const int32_t secondExtent = std::max(bottom.x, right.y);
        s = firstExtent >= secondExtent ? first : second;
    }
    // Quarter turns bring the vector to x above 0 and y at or above 0, whichever side it came
    // from: (-10, 500) becomes (500, 10), (500, -10) becomes (10, 500), and (0, 500) becomes (500,
    // 0).
    if (s.x < 0)
        s = {s.y, -s.x};
    if (s.y < 0)
        s = {-s.y, s.x};
    if (s.x == 0)
        s = {s.y, 0};
    m_slant = s;
    return true;
}

void CDetectSlantAndSize_SideEdge::SelectSlantFromSquare(const Kdi::tagPOINT square[4],
                                                         Kdi::tagPOINT& slant) {
    // Adjacent sides: (top, left), (bottom, left), (bottom, right), (top, right).
    static constexpr int kPairs[4][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}};
    // The vector a perpendicular pair gives: top, left, bottom, right.
    static constexpr int kTaken[4] = {0, 1, 2, 3};
    int64_t rating[4];
    bool negative[4] = {false, false, false, false};
    for (int k = 0; k < 4; ++k)
        rating[k] = cos_product(&square[kPairs[k][0]], &square[kPairs[k][1]], &negative[k]);
    // The smallest rating is the pair nearest to a right angle; on ties the first pair wins.
    const int best = int(std::min_element(rating, rating + 4) - rating);
    if (rating[best] < THRESHOLD_VERTICAL_COSINE) {
        slant = square[kTaken[best]];
        return;
    }
    // No pair is square enough, so the signs decide. Two neighbouring pairs without the negative
    // flag share one side, and that side is taken: pairs 0 and 1 share the left one. If no such
    // neighbours exist, slant keeps the caller's value.
    if (!negative[0] && !negative[1])
        slant = square[1];
    else if (!negative[1] && !negative[2])
        slant = square[2];
    else if (!negative[2] && !negative[3])
        slant = square[3];
    else if (negative[0] || negative[3])
        return;
    else
        slant = square[0];
}

void CDetectSlantAndSize_SideEdge::CalcRect(const Work& w) {
    tagEDGERECT r{w.width, 0, 0, w.lines};
    const int32_t firstLine = firstEdge(w.left), lastLine = lastEdge(w.left);
    if (firstLine >= 0)
        for (int32_t y = std::max(firstLine + w.m1, 0); y < lastLine - w.m1 && y < int32_t(w.left.size());
             ++y) {
            if (isEdge(w.left[size_t(y)]))
                r.left = std::min(r.left, w.left[size_t(y)]);
            r.right = std::max(r.right, w.right[size_t(y)]);
        }
    const int32_t firstColumn = firstEdge(w.top), lastColumn = lastEdge(w.top);
    if (firstColumn >= 0)
        for (int32_t x = std::max(firstColumn + w.m1, 0); x < lastColumn - w.m1 && x < int32_t(w.top.size());
             ++x) {
            if (isEdge(w.top[size_t(x)]))
                r.upper = std::min(r.upper, w.top[size_t(x)]);
            r.lower = std::max(r.lower, w.bottom[size_t(x)]);
        }
    // A rectangle no larger than w.m10 either way, including the inverted one left when nothing
    // was found, is replaced by the whole page.
    if (int64_t(r.right) - r.left <= w.m10 || int64_t(r.lower) - r.upper <= w.m10)
        r = {0, w.lines, w.width, 0};
    m_rect = r;
}

void CDetectSlantAndSize_SideEdge::cornersFromRect() {
    m_corner[0] = {m_rect.left, m_rect.lower};
    m_corner[1] = {m_rect.right, m_rect.lower};
    m_corner[2] = {m_rect.right, m_rect.upper};
    m_corner[3] = {m_rect.left, m_rect.upper};
}

void CDetectSlantAndSize_SideEdge::CalcFourPoint(const Work& w) {
    // A level slant needs no fit, and the projections below divide by both components.
    if (m_slant.x == 0 || m_slant.y == 0) {
        cornersFromRect();
        return;
    }
    int64_t a = m_slant.x, b = m_slant.y;
    if (a < 0) {
        const int64_t t = a;
        a = b;
        b = -t;
    }
    const tagEDGERECT& r = m_rect;
    int64_t y0 = int64_t(r.upper) + w.m1, y1 = int64_t(r.lower) - w.m1;
    int64_t x0 = int64_t(r.left) + w.m1, x1 = int64_t(r.right) - w.m1;
    // If the margins would use up a small rectangle, its full extent is sampled instead.
    if (y0 >= y1 || x0 >= x1) {
        y0 = r.upper;
        y1 = r.lower;
        x0 = r.left;
        x1 = r.right;
    }
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min(),
                      highest = std::numeric_limits<int64_t>::max();
    int64_t p1 = highest, q1 = highest, p2 = lowest, q2 = lowest;
    // p is constant along the left and right sides, q along the upper and lower ones. With a = 500
    // and b = 10, p is x + y / 50, so (110, 0) and (100, 500) both give 110.
    const auto p = [&](int64_t x, int64_t y) { return x + b * y / a; };
    const auto q = [&](int64_t x, int64_t y) { return x + a * y / -b; };
    const auto low = [&](int64_t x, int64_t y) {
        p1 = std::min(p1, p(x, y));
        q1 = std::min(q1, q(x, y));
    };
    const auto high = [&](int64_t x, int64_t y) {
        p2 = std::max(p2, p(x, y));
        q2 = std::max(q2, q(x, y));
    };
    for (int64_t y = std::max<int64_t>(y0, 0); y < y1 && y < int64_t(w.left.size()); ++y) {
        if (isEdge(w.left[size_t(y)]))
            low(w.left[size_t(y)], y);
        if (isEdge(w.right[size_t(y)]))
            high(w.right[size_t(y)], y);
    }
    for (int64_t x = std::max<int64_t>(x0, 0); x < x1 && x < int64_t(w.top.size()); ++x) {
        if (isEdge(w.top[size_t(x)]))
            low(x, w.top[size_t(x)]);
        if (isEdge(w.bottom[size_t(x)]))
            high(x, w.bottom[size_t(x)]);
    }
    // Without samples the limits keep their starting values and cross, so this also catches an
    // empty fit.
    if (p1 > p2 || q1 > q2) {
        cornersFromRect();
        return;
    }
    const auto at = [&](int64_t g, int64_t h) {
        return SideEdge_cross_y_x(narrowed(a), narrowed(b), narrowed(g), narrowed(h));
    };
    // q falls as the line number grows, so q1 belongs to the lower side and q2 to the upper one.
    // This gives the same corner order as cornersFromRect.
    m_corner[0] = at(q1, p1);
    m_corner[1] = at(q1, p2);
    m_corner[2] = at(q2, p2);
    m_corner[3] = at(q2, p1);
}
