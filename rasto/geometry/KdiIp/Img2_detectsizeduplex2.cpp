/*
 * Locates a sheet on either side of a page by running the front and back scans together through
 * one shared runner, line by line. Starting sets the options, defaults and runner; the bands then
 * follow in order, and asking for a result fixes the collected edges and evaluates one side. A
 * side's outline joins an edge found in its own image to one carried over from the opposite image.
 * From these come slant, rectangle and corners, held in a record in square pixels until the final
 * step converts them to the scan's columns. Results that fail a check are replaced by a rectangle
 * built from the margins.
 */
#include "geometry/KdiIp/Img2_detectsizeduplex2.h"

#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr int32_t kInvalidData = 13;
// Defaults of the option's negative words.
constexpr int32_t kDefaultTrimSpanMm = 5;

bool hasPixels(const CImg::tagIMGSET& band) {
    return band.img != nullptr;
}

// Height is left out of the comparison, so a pair of bands may differ in line count; the surplus
// lines of the longer one are then not run.
bool sameGeometry(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b) {
    return a.width == b.width && a.sync == b.sync && a.bpp == b.bpp && a.xdpi == b.xdpi && a.ydpi == b.ydpi &&
           a.pixelorder == b.pixelorder;
}

} // namespace

int32_t CDetectSizeWithDuplex2::Initialize(CImg::tagIMGSET& front, CImg::tagIMGSET& back, tagOPTION& option,
                                           bool swap) {
    // The size word is tested before any other field of the option is read. The older form enters
    // through start directly with its own flag.
    if (option.size != kOptionSize)
        return kImg2BadArgument;
    return start(front, back, option, swap, false);
}

int32_t CDetectSizeWithDuplex2::start(CImg::tagIMGSET& front, CImg::tagIMGSET& back, const tagOPTION& option,
                                      bool swap, bool olderForm) {
    // Resolutions are checked before any member changes, so a refusal here leaves the previous
    // state as it was. Later code divides by them.
    if (front.xdpi < 1 || front.ydpi < 1 || back.xdpi < 1 || back.ydpi < 1)
        return kImg2BadArgument;
    m_swapImages = swap;
    m_first = {};
    m_second = {};
    m_option = option;
    if (m_option.trimSpan < 0)
        m_option.trimSpan = kDefaultTrimSpanMm;
    for (int k = 0; k < 2; ++k) {
        if (m_option.stepThreshold[k] < 0)
            m_option.stepThreshold[k] = kDefaultStepThreshold;
        if (m_option.darkLevel[k] < 0)
            m_option.darkLevel[k] = kDefaultDarkLevel;
    }
    // The runner's first entries serve the first image. The older form gives
    // its first entries to the second image's upper edge, keeps the offset's
    // sign when the images are swapped and squares pixels by the lines.
    const int first = olderForm ? 1 : 0, second = 1 - first;
    // The trace is expressed in the runner's order, not front and back: after a swap the back
    // image is the runner's first, so outside the older form an offset of 12 lines becomes -12.
    tagSHADOWTRACE trace{m_option.trimSpan,
                         swap && !olderForm ? -m_option.sideOffset : m_option.sideOffset,
                         {m_option.stepThreshold[first], m_option.stepThreshold[second]},
                         {m_option.darkLevel[first], m_option.darkLevel[second]},
                         m_option.reverseFirst != 0,
                         olderForm};
    const bool made = swap ? m_runner.init(back, front, trace) : m_runner.init(front, back, trace);
    if (!made)
        return kImg2NoMemory;
    // 5 mm in lines, for example 59 at 300 dpi. It is later applied to columns too, which works
    // because the edges are held in square pixels at the vertical resolution.
    m_minSegment = front.ydpi * 50 / 254;
    // A negative margin means 1 mm in the scan's columns, for example 23 pixels at 600 dpi; 0 is
    // kept and leaves the corners unmoved.
    m_cornerMargin = option.cornerMargin >= 0 ? option.cornerMargin : front.xdpi * 10 / 254;
    return 0;
}

int32_t CDetectSizeWithDuplex2::first(CImg::tagIMGSET& front, CImg::tagIMGSET& back) {
    piece(front, back);
    return 0;
}

int32_t CDetectSizeWithDuplex2::mid(CImg::tagIMGSET& front, CImg::tagIMGSET& back) {
    piece(front, back);
    return 0;
}

// The closing call may carry a final pair of bands or nothing at all. A pair needs pixels and
// lines on both sides; the empty form needs null images and zero heights on both. Mixtures return
// the error code and nothing is searched.
int32_t CDetectSizeWithDuplex2::last(CImg::tagIMGSET& front, CImg::tagIMGSET& back) {
    if (hasPixels(front)) {
        if (front.height == 0 || !hasPixels(back) || back.height == 0)
            return kInvalidData;
    } else {
        return !hasPixels(back) && back.height == 0 && front.height == 0 ? 0 : kInvalidData;
    }
    piece(front, back);
    return 0;
}

void CDetectSizeWithDuplex2::piece(CImg::tagIMGSET& front, CImg::tagIMGSET& back) {
    // Bands that do not pair up with the page's geometry are not searched.
    const CImg::tagIMGSET& page = m_swapImages ? m_runner.secondGeometry : m_runner.firstGeometry;
    // The page geometry picked above is the front's in either order, because the runner was
    // initialised with the images exchanged when swapping. A pair that fails is skipped silently;
    // the caller still gets 0.
    if (!m_runner.firstFilter || !hasPixels(front) || !hasPixels(back) || !sameGeometry(front, back) ||
        front.width != page.width || front.bpp != page.bpp || front.height <= 0 || back.height <= 0)
        return;
    const int64_t lineBytes = front.bpp == 24 ? int64_t(front.width) * 3 : front.width;
    // The stride must cover a full line of samples. The one taken from the front serves both
    // images, since sameGeometry has already required equal strides.
    if (front.sync < lineBytes)
        return;
    const CImg::tagIMGSET f = middle_sample_line(m_swapImages ? back : front);
    const CImg::tagIMGSET s = middle_sample_line(m_swapImages ? front : back);
    const int32_t lines = std::min(front.height, back.height);
    const int64_t sync = front.sync;
    if (m_option.reverseFirst) {
        // The first image's lines go bottom up: the page must come as one band.
        for (int32_t y = 0; y < lines; ++y)
            m_runner.runLine(f.img + (lines - 1 - y) * sync, s.img + y * sync);
        return;
    }
    for (int32_t y = 0; y < lines; ++y)
        m_runner.runLine(f.img + y * sync, s.img + y * sync);
    m_runner.stackRemainImg();
}

int32_t CDetectSizeWithDuplex2::result(tagDETECTSIZEINFO& info, tagOPTION& option) {
    Side side;
    if (!choose_side(info, option, side))
        return 0;
    const bool frontSide = option.frontSide != 0;
    const bool pref = m_option.slantFromBottom[frontSide ? 0 : 1] != 0;
    // The order matters: the corners are built from the record's slant and rectangle, then moved
    // by the sensor distance. The rectangle is still unshifted at that point and is moved only
    // inside make_result, after clamping.
    calc_slant_and_rect(*side.record, *side.upper, *side.lower, pref);
    calc_points(*side.record, *side.upper, *side.lower, *side.geometry);
    shift_corners(*side.record, side.shifted ? shift() : 0);
    make_result(info, *side.record, *side.geometry, pref, side.shifted);
    return 0;
}

// Selects the edges, geometry and record of the requested side. A false return means info has
// already been filled with a fallback, so the caller must not evaluate further.
bool CDetectSizeWithDuplex2::choose_side(tagDETECTSIZEINFO& info, Side& side) {
    const bool frontSide = m_option.frontSide != 0;
    // True when the requested side is the runner's second image: the back without a swap, or the
    // front with one.
    const bool second = frontSide == m_swapImages;
    if (!m_runner.firstFilter || !m_runner.secondFilter) {
        info = {};
        info.slant = {1, 0};
        return false;
    }
    m_runner.fixEdge();
    // Each image's own filter supplies one edge: the second's the upper, the first's the lower.
    // The other edge of a side is the opposite image's, as carried over to this one.
    side.upper = second ? static_cast<const CEdge*>(m_runner.secondFilter.get()) : &m_runner.secondOnFirst;
    side.lower = second ? &m_runner.firstOnSecond : static_cast<const CEdge*>(m_runner.firstFilter.get());
    side.geometry = second ? &m_runner.secondGeometry : &m_runner.firstGeometry;
    side.record = second ? &m_second : &m_first;
    // The sign of the offset tells which side loses the lines between the sensors: from 1 upwards
    // the back, below 0 the front, and at 0 neither.
    side.shifted = (m_option.sideOffset >= 1 && !frontSide) || (m_option.sideOffset < 0 && frontSide);
    // A left end not before the right end leaves no span to fit. One such edge is enough to give
    // up the outline of the whole side.
    if (side.upper->getLeftEdge() >= side.upper->getRightEdge() ||
        side.lower->getLeftEdge() >= side.lower->getRightEdge()) {
        roll_back_result(info, *side.geometry, side.shifted);
        return false;
    }
    return true;
}

// The inset is the full margin vertically but half of it horizontally. With mm 11, left 100 and
// lower 2000, the lower-left corner becomes (105, 1989).
void CDetectSizeWithDuplex2::corners_from_rect(Record& record, int64_t mm) {
    const tagEDGERECT& rect = record.rect;
    record.corner[0] = {narrowed(rect.left + mm / 2), narrowed(rect.lower - mm)};
    record.corner[1] = {narrowed(rect.right - mm / 2), narrowed(rect.lower - mm)};
    record.corner[2] = {narrowed(rect.right - mm / 2), narrowed(rect.upper + mm)};
    record.corner[3] = {narrowed(rect.left + mm / 2), narrowed(rect.upper + mm)};
}

void CDetectSizeWithDuplex2::shift_corners(Record& record, int64_t lines) {
    if (lines != 0)
        for (Kdi::tagPOINT& c : record.corner)
            c.y = narrowed(int64_t(c.y) - lines);
}

// Slant and rectangle

void CDetectSizeWithDuplex2::calc_slant_and_rect(Record& record, const CEdge& upper, const CEdge& lower,
                                                 bool pref) const {
    // Drops 5 mm at both ends, where corners would disturb the fit. With 59 columns, 100 to 3000
    // becomes 159 to 2941; 100 to 200 would cross over (159, 141), so the full span is kept.
    const auto range = [this](const CEdge& e, int32_t& from, int32_t& to) {
        const int32_t l = e.getLeftEdge(), r = e.getRightEdge();
        from = l + m_minSegment;
        to = r - m_minSegment;
        if (from >= to) {
            from = l;
            to = r;
        }
    };
    int32_t f1, t1, f2, t2;
    range(upper, f1, t1);
    range(lower, f2, t2);
    Kdi::tagPOINT s1{1, 0}, s2{1, 0};
    const bool ok1 = calc_slant_core(upper.edge.data(), true, s1, f1, t1);
    const bool ok2 = calc_slant_core(lower.edge.data(), false, s2, f2, t2);
    // The lower form reports its vector reversed.
    if (s2.y != 0)
        std::swap(s2.x, s2.y);
    record.slant = {1, 0};
    if (ok1 && ok2) {
        const int64_t crossed = int64_t(s1.x) * s2.y - int64_t(s2.x) * s1.y;
        const int64_t dot = int64_t(s1.x) * s2.x + int64_t(s1.y) * s2.y;
        // Crossed over dot is the tangent of the angle between the two vectors, so this compares
        // it with kSlantsDisagree / 1024 without dividing. Unless both fits succeed and agree, the
        // slant stays (1, 0), which later gives corners taken from the rectangle.
        if (std::abs(crossed) * 1024 < std::abs(dot) * kSlantsDisagree)
            record.slant = pref ? s2 : s1;
    }
    calc_rect(record, upper, lower);
}

void CDetectSizeWithDuplex2::calc_rect(Record& record, const CEdge& upper, const CEdge& lower) {
    // The rectangle spans the widest reach of both edges, so a column seen by only one of them
    // still counts. Both edge vectors must hold at least one entry, because the found extremes are
    // dereferenced.
    record.rect.left = std::min(upper.getLeftEdge(), lower.getLeftEdge());
    record.rect.right = std::max(upper.getRightEdge(), lower.getRightEdge());
    record.rect.upper = *std::min_element(upper.edge.begin(), upper.edge.end(), CMinEx());
    record.rect.lower = *std::max_element(lower.edge.begin(), lower.edge.end());
}

bool CDetectSizeWithDuplex2::calc_slant_core(const int32_t* values, bool upper, Kdi::tagPOINT& slant,
                                             int32_t from, int32_t to) const {
    return outline_slant(values, from, to, upper, m_minSegment, slant);
}

// Corners

void CDetectSizeWithDuplex2::calc_points(Record& record, const CEdge& upper, const CEdge& lower,
                                         const CImg::tagIMGSET& geometry) const {
    int64_t mm = m_cornerMargin;
    // The margin was given in the scan's columns, while the corners here are in square pixels at
    // the vertical resolution. At 600 by 300 dpi a margin of 23 becomes 11.
    if (geometry.xdpi > geometry.ydpi && geometry.ydpi > 0)
        mm = mm * geometry.ydpi / geometry.xdpi;
    const Kdi::tagPOINT slant = record.slant;
    const tagEDGERECT& rect = record.rect;
    const auto fromRect = [&] { corners_from_rect(record, mm); };
    // A zero component means an upright sheet, and it would also be a divisor in the intercepts
    // below.
    if (slant.x == 0 || slant.y == 0) {
        fromRect();
        return;
    }
    // The smaller component becomes a, and the sign of b tells which way the sheet leans. Lines
    // along the sheet's upper and lower edges and its sides then share one pair of coefficients.
    const int64_t a = slant.x > slant.y ? slant.y : slant.x;
    const int64_t b = slant.x > slant.y ? -int64_t(slant.x) : slant.y;

    // Side lines through the outermost entries, then the upper and lower
    // lines, which leave out the columns near the corners. In 64 bits: long
    // pages times slant components leave the 32-bit range.
    int64_t s1 = std::numeric_limits<int64_t>::max(), s2 = std::numeric_limits<int64_t>::min();
    int64_t t1 = s1, t2 = s2;
    const auto each = [&](int32_t from, int32_t to, auto visit) {
        for (const CEdge* e : {&upper, &lower})
            for (int32_t x = std::max(from, 0); x <= to && x < int32_t(e->edge.size()); ++x)
                if (isEdge(e->edge[size_t(x)]))
                    visit(int64_t(x), int64_t(e->edge[size_t(x)]));
    };
    each(rect.left, rect.right, [&](int64_t x, int64_t y) {
        // Both s and t are the line numbers at which a line through the point meets column 0. For
        // slant (1000, 10), a is 10 and b is -1000, so the point (500, 205) gives s 50205 and t
        // 200.
        const int64_t s = (a * y - b * x) / a;
        s1 = std::min(s1, s);
        s2 = std::max(s2, s);
    });
    int32_t from = rect.left + m_minSegment, to = rect.right - m_minSegment;
    if (from >= to) {
        from = rect.left;
        to = rect.right;
    }
    each(from, to, [&](int64_t x, int64_t y) {
        const int64_t t = (a * x + b * y) / b;
        t1 = std::min(t1, t);
        t2 = std::max(t2, t);
    });
    // The limits start crossed, so they are still crossed if no column held an edge; the rectangle
    // then supplies the corners.
    if (s1 > s2 || t1 > t2) {
        fromRect();
        return;
    }
    const auto at = [&](int64_t g, int64_t h) {
        return cross(narrowed(a), narrowed(b), narrowed(g), narrowed(h));
    };
    if (b < 1) {
        // With a positive and b negative, s grows to the right and t downwards: s1 is the left
        // side, s2 the right, t1 the upper line and t2 the lower.
        record.corner[0] = at(s1, t2);
        record.corner[1] = at(s2, t2);
        record.corner[2] = at(s2, t1);
        record.corner[3] = at(s1, t1);
    } else {
        record.corner[0] = at(s2, t1);
        record.corner[1] = at(s2, t2);
        record.corner[2] = at(s1, t2);
        record.corner[3] = at(s1, t1);
    }
    if (mm != 0 && !move_corners_inward(record.corner, a, b, mm))
        fromRect();
}

// Result record

void CDetectSizeWithDuplex2::make_result(tagDETECTSIZEINFO& info, Record& record,
                                         const CImg::tagIMGSET& geometry, bool pref, bool shifted) const {
    // The edges were brought to square pixels at the vertical resolution by
    // widening or narrowing the columns; only columns go back.
    const int32_t xd = geometry.xdpi, yd = geometry.ydpi;
    if (xd != yd && yd > 0) {
        // At 600 by 300 dpi column 1000 goes back to 2000. This must come before copy_record,
        // which limits the right edge to the image width in the scan's own pixels.
        const auto back = [&](int32_t v) { return narrowed(int64_t(v) * xd / yd); };
        for (Kdi::tagPOINT& c : record.corner)
            c.x = back(c.x);
        record.slant = scale_slant(record.slant, xd, yd, 1, 1);
        record.rect.left = back(record.rect.left);
        record.rect.right = back(record.rect.right);
    }
    copy_record(info, record, geometry, shifted, false);
    if (shifted) {
        // The lower edge was limited to all lines received, and only now loses the sensor
        // distance. Results above the first line become 0.
        const auto moved = [&](int32_t v) { return std::max(narrowed(int64_t(v) - shift()), 0); };
        info.rect.lower = moved(info.rect.lower);
        info.rect.upper = moved(info.rect.upper);
        for (int32_t* v : {&info.rect.lower, &info.rect.upper})
            if (*v < 1)
                *v = 0;
    }
    if (!(m_option.flags & kSkipLengthChecks)) {
        // The margins are the scan's, the same for both sides: the sheet
        // fits when it ends within the lines received, also on the side
        // that loses the lines between the sensors at its start (its
        // trailing margin may be shorter than their distance).
        if (m_option.paperLength != 0 && m_runner.firstLines() - m_option.topMargin < m_option.paperLength) {
            roll_back_result(info, geometry, shifted);
            return;
        }
        if (pref && m_option.lengthMargin < yd * 5000 / 25400) {
            roll_back_result(info, geometry, shifted);
            return;
        }
    }
    // Tested on the finished corners, after conversion and shift, so that the order judged is the
    // one the caller receives.
    if (!corners_in_order(info.corner, info.slant))
        roll_back_result(info, geometry, shifted);
}

// Limits the rectangle to the image while the record keeps its raw values. The corners are copied
// without limits. With sideLines the lower limit is the side's own line count, otherwise the lines
// received; the side's count is returned either way.
int64_t CDetectSizeWithDuplex2::copy_record(tagDETECTSIZEINFO& info, const Record& record,
                                            const CImg::tagIMGSET& geometry, bool shifted,
                                            bool sideLines) const {
    info.slant = record.slant;
    std::copy(std::begin(record.corner), std::end(record.corner), info.corner);
    const int64_t received = m_runner.firstLines();
    const int64_t lines = shifted ? received - shift() : received;
    info.rect.left = std::max(record.rect.left, 0);
    info.rect.upper = std::max(record.rect.upper, 0);
    info.rect.right = std::min(record.rect.right, geometry.width);
    info.rect.lower = narrowed(std::min<int64_t>(record.rect.lower, sideLines ? lines : received));
    return lines;
}

// Replaces the whole outcome with an upright rectangle from the margins, down to the last line the
// side has. The margins are already in the scan's columns, so no conversion is needed.
void CDetectSizeWithDuplex2::roll_back_result(tagDETECTSIZEINFO& info, const CImg::tagIMGSET& geometry,
                                              bool shifted) const {
    info.slant = {1, 0};
    tagEDGERECT& r = info.rect;
    r.left = m_option.leftMargin;
    r.upper = m_option.topMargin;
    r.right = geometry.width - m_option.rightMargin;
    // A page shorter than the sensor shift has no lines left: 0, not below.
    r.lower = std::max(narrowed(int64_t(m_runner.firstLines()) - (shifted ? shift() : 0)), 0);
    if (r.left < 0)
        r.left = 0;
    // A right margin wider than the image mirrors the left one instead: width 2480, left 50 and
    // right margin 3000 give 2430. The left edge must therefore be limited first.
    if (r.right < 0)
        r.right = geometry.width - r.left;
    if (r.upper < 0)
        r.upper = 0;
    info.corner[0] = {r.left, r.lower};
    info.corner[1] = {r.right, r.lower};
    info.corner[2] = {r.right, r.upper};
    info.corner[3] = {r.left, r.upper};
}
