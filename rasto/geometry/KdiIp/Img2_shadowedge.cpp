/*
 * Traces the edge of a sheet's shadow in two images that are fed together, one line of each per
 * call, and gives each image a profile holding one line number per column. The runner queues the
 * incoming lines until every row a filter compares is present, lets each filter judge one line,
 * then drops the oldest line of both queues. The filters keep their state per column in edge and
 * runLength, so lines must arrive in order and without gaps. Once the lines are in, fixEdge cleans
 * both profiles, mirrors each into the other image's columns and evens out unequal resolutions; it
 * works once, and lines fed after it are ignored.
 */
#include "geometry/KdiIp/Img2_shadowedge.h"

#include "geometry/KdiIp/Img2_slant.h"
#include "geometry/KdiIp/slant_fnc.h"

#include "frame/CpuFeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <new>

namespace {

// Rounds up, so a resolution just above a multiple still gets a full unit: 300 over 200 gives 2.
// Zero or negative a gives 0; b must be positive.
int32_t ceilDiv(int32_t a, int32_t b) {
    return a <= 0 ? 0 : (a + b - 1) / b;
}

} // namespace

// Edge vectors

void CEdge::init(CImg::tagIMGSET& image) {
    const size_t width = size_t(std::max(image.width, 0));
    edge.assign(width, kNoEdge);
    runLength.assign(width, 0);
}

// Resamples the columns to the line resolution by nearest lower neighbour; the line numbers stay
// as they are. At 200 x 300 dpi, 1000 columns become 1500, and new column 4 takes old column 4 *
// 200 / 300 = 2.
void CEdge::normalize(int32_t xdpi, int32_t ydpi) {
    if (xdpi == ydpi || xdpi < 1 || ydpi < 1)
        return;
    const size_t count = size_t(int64_t(edge.size()) * ydpi / xdpi);
    std::vector<int32_t> scaled(count);
    for (size_t i = 0; i < count; ++i)
        scaled[i] = edge[std::min(size_t(int64_t(i) * xdpi / ydpi), edge.size() - 1)];
    edge.swap(scaled);
    // The old run counts belong to columns that no longer exist, so no line can be filtered into
    // this profile afterwards.
    runLength.assign(edge.size(), 0);
}

void CEdge::normalizeLines(int32_t xdpi, int32_t ydpi) {
    if (xdpi < 1 || xdpi >= ydpi) {
        normalize(xdpi, ydpi);
        return;
    }
    // Columns without an edge are passed over, because scaling kNoEdge would turn the marker into
    // an ordinary line number.
    for (int32_t& v : edge)
        if (v != kNoEdge)
            v = static_cast<int32_t>(int64_t(v) * xdpi / ydpi);
}

int32_t CEdge::getLeftEdge() const {
    for (size_t i = 0; i < edge.size(); ++i)
        if (edge[i] != kNoEdge)
            return int32_t(i);
    // With no edge in any column this answers the last column, and getRightEdge answers 0, so left
    // lies beyond right on a profile wider than one column. An empty profile gives -1. Callers
    // rely on both to detect that there is nothing to work on.
    return int32_t(edge.size()) - 1;
}

int32_t CEdge::getRightEdge() const {
    for (size_t i = edge.size(); i-- > 0;)
        if (edge[i] != kNoEdge)
            return int32_t(i);
    return 0;
}

// Line queue

void CImgLineBuffer::init(CImg::tagIMGSET& image) {
    m_img = image;
    m_img.img = nullptr;
    const bool colour = image.bpp == 24;
    if (colour && image.pixelorder == 1)
        m_sync = image.width; // only the green plane is kept
    else if (image.sync != 0)
        m_sync = image.sync;
    else
        m_sync = colour ? image.width * 3 : image.width;
    // Distance in bytes between the compared samples of neighbouring columns: 3 in interleaved
    // colour, 1 in grey or planar lines.
    m_pixelStep = colour && image.pixelorder != 1 ? 3 : 1;
    m_popped = 0;
    m_lines.clear();
}

void CImgLineBuffer::pop_front() {
    if (m_lines.empty())
        return;
    m_lines.pop_front();
    // The count of dropped lines keeps line numbers absolute: the newest queued line is the popped
    // count plus the queue length less 1.
    ++m_popped;
}

// Gives each queued line that still points at outside memory a copy of its own, so that memory may
// be reused afterwards. Lines already copied are left alone, which makes repeated calls harmless.
void CImgLineBuffer::stackRemainImg() {
    // An interleaved line starts at its green byte, one byte into the line.
    const size_t bytes = size_t(std::max(m_pixelStep == 3 ? m_sync - 1 : m_sync, 0));
    for (Line& l : m_lines) {
        if (!l.owned.empty() || bytes == 0)
            continue;
        l.owned.assign(l.pixels, l.pixels + bytes);
        // Repointed only after the copy, since the copy reads through the old pointer.
        l.pixels = l.owned.data();
    }
}

// Filters

void CEdgeFlt::init(CImg::tagIMGSET& image) {
    CEdge::init(image);
    // The units are columns and lines per step of the filter's target resolution, rounded up; the
    // extents are counted in these units and so grow with the scan resolution.
    unitX = ceilDiv(image.xdpi, getFltTrgDPI());
    unitY = ceilDiv(image.ydpi, getFltTrgDPI());
    topExtent = getFltTopTrgDPI() * unitY;
    bottomExtent = getFltBottomTrgDPI() * unitY;
    leftExtent = getFltLeftTrgDPI() * unitX;
    rightExtent = getFltRightTrgDPI() * unitX;
}

void CEdgeFlt::inverse(int32_t last) {
    for (int32_t& v : edge)
        if (v != kNoEdge)
            v = last - v;
}

void CEdgeFlt_ShadowEdge::init(CImg::tagIMGSET& image) {
    CEdgeFlt::init(image);
    // Millimetres to pixels, as 254 tenths of a millimetre make an inch: 5 mm at 300 dpi is 15000
    // / 254 = 59. The span in millimetres must therefore be set before init.
    trimSpan = static_cast<int32_t>(int64_t(m_trimSpanMm) * image.ydpi * 10 / 254);
}

// The order matters: the profile is filtered first, then the ends are trimmed, and the median runs
// only between the ends that remain. The ends are looked up after the trim because it moves them
// inwards.
void CEdgeFlt_ShadowEdge::gate(int32_t xdpi, bool upper) {
    filtering_edge_data(edge.data(), uint32_t(edge.size()), xdpi * 50 / 254);
    trim(upper);
    const int32_t l = getLeftEdge(), r = getRightEdge();
    // Leaves when the profile is empty (left is -1) or no column holds an edge (left beyond
    // right).
    if (l < 0 || r < l)
        return;
    revise_median_ex(edge.data() + l, r - l, get_median_range(xdpi));
}

void CEdgeFlt_ShadowEdge::trim(bool upper) {
    const int64_t s = trimSpan, length = int64_t(edge.size());
    if (s <= 0)
        return;
    // The walk stops where the edge turns back towards the sheet; upper
    // edges also step over flat stretches, which go with the next column.
    const auto walk = [&](int32_t from, int32_t step) {
        // Flat columns are held back until the next step decides about them. For an upper edge 10,
        // 10, 12, 11 the first column waits, the second clears both because 12 is larger, and the
        // third stops the walk because 11 is smaller, leaving 12, 11. A flat stretch that no
        // further step follows is kept.
        int32_t pending = 0;
        for (int64_t n = 0; n < s; ++n) {
            const int32_t j = from + int32_t(n) * step;
            const int32_t e = edge[size_t(j + step)], f = edge[size_t(j)];
            // A lower edge is cleared only while the line number falls inwards, so a flat pair
            // already stops it: 50, 48, 48 loses just the 50.
            if (upper ? e < f : e >= f)
                return;
            if (upper && e == f) {
                ++pending;
                continue;
            }
            for (int32_t k = 0; k <= pending; ++k)
                edge[size_t(j - k * step)] = kNoEdge;
            pending = 0;
        }
    };
    const int32_t l = getLeftEdge();
    // The walk reads one column beyond the one it judges, so column l + s must still exist; a
    // profile too short for that is not trimmed at this end. The right end has the same guard
    // against column r - s.
    if (l >= 0 && l + s < length)
        walk(l, 1);
    const int32_t r = getRightEdge();
    if (r - s >= 0 && r < length)
        walk(r, -1);
}

// Both filters look at three lines of every column of every line of a page:
// they take the lines' rows once and walk them with plain pointers.
namespace {

// The compared samples of eight columns from x on, as 32-bit lanes. Colour
// lines are read 24 bytes on from their column's sample: the caller keeps
// that inside the line.
template <int32_t Step>
__attribute__((target("avx2"), always_inline)) inline __m256i samples8(const unsigned char* row, int32_t x) {
    if (Step == 1)
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
    // The eight samples lie at bytes 0, 3, ... 21 from p. The first load supplies those up to 15;
    // the second starts at byte 8, so its bytes 10 and 13 are 18 and 21.
    const unsigned char* p = row + int64_t(x) * 3;
    const __m128i first =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                         _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i rest =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)),
                         _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1));
    return _mm256_cvtepu8_epi32(_mm_or_si128(first, rest));
}

// Columns whose eight samples the vector forms may read from x on.
template <int32_t Step> bool vectorFits(int32_t x, int32_t columns) {
    // Interleaved rows start at the green byte, so 24 bytes from column x end on the first byte of
    // column x + 8, and that column must exist too. With 16 columns the second group of eight is
    // left to the scalar loop.
    return Step == 1 ? x + 8 <= columns : x + 9 <= columns;
}

// Where the shadow test holds: the pair's mean stepped down from the
// comparison line by more than the threshold, and below the dark level.
__attribute__((target("avx2"), always_inline)) inline __m256i shadowLanes(__m256i a, __m256i b, __m256i far,
                                                                          __m256i dark, __m256i threshold) {
    // The shift halves and rounds down just as the scalar division does, so both forms agree. With
    // far 200 and a pair of 90 and 91 the mean is 90; the step of 110 passes a threshold of 40,
    // and 90 lies below a dark level of 100.
    const __m256i mean = _mm256_srli_epi32(_mm256_add_epi32(a, b), 1);
    return _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(far, mean), threshold),
                            _mm256_cmpgt_epi32(dark, mean));
}

// The top filter's line, eight columns at a time; returns the columns done.
template <int32_t Step>
__attribute__((target("avx2"))) int32_t
topShadowLineAvx2(const unsigned char* now, const unsigned char* before, const unsigned char* above,
                  int32_t* found, int32_t* run, int32_t columns, int32_t line, int32_t darkLevel,
                  int32_t stepThreshold) {
    const __m256i dark = _mm256_set1_epi32(darkLevel), threshold = _mm256_set1_epi32(stepThreshold);
    const __m256i none = _mm256_set1_epi32(kNoEdge), one = _mm256_set1_epi32(1);
    const __m256i next = _mm256_set1_epi32(line + 1), zero = _mm256_setzero_si256();
    int32_t x = 0;
    for (; vectorFits<Step>(x, columns); x += 8) {
        __m256i* f = reinterpret_cast<__m256i*>(found + x);
        __m256i* r = reinterpret_cast<__m256i*>(run + x);
        const __m256i fv = _mm256_loadu_si256(f), rv = _mm256_loadu_si256(r);
        // Settled columns (first run over) keep their entries; their run is 0.
        const __m256i settled =
            _mm256_andnot_si256(_mm256_cmpeq_epi32(fv, none), _mm256_cmpeq_epi32(rv, zero));
        // All eight columns are settled, so the pixels need not be read at all.
        if (_mm256_movemask_epi8(settled) == -1)
            continue;
        const __m256i shadow =
            _mm256_andnot_si256(settled, shadowLanes(samples8<Step>(now, x), samples8<Step>(before, x),
                                                     samples8<Step>(above, x), dark, threshold));
        _mm256_storeu_si256(f, _mm256_blendv_epi8(fv, next, shadow));
        // The mask does both jobs at once: shadow columns get their run plus one, the others get
        // 0. Settled columns were taken out of the mask and keep their run of 0, which is what
        // marks them as settled.
        _mm256_storeu_si256(r, _mm256_and_si256(shadow, _mm256_add_epi32(rv, one)));
    }
    return x;
}

// The bottom filter's line, eight columns at a time; returns the columns done.
template <int32_t Step>
__attribute__((target("avx2"))) int32_t
bottomShadowLineAvx2(const unsigned char* now, const unsigned char* after, const unsigned char* below,
                     int32_t* found, int32_t* run, int32_t columns, int32_t line, int32_t darkLevel,
                     int32_t stepThreshold) {
    const __m256i dark = _mm256_set1_epi32(darkLevel), threshold = _mm256_set1_epi32(stepThreshold);
    const __m256i one = _mm256_set1_epi32(1), before = _mm256_set1_epi32(line - 1);
    int32_t x = 0;
    for (; vectorFits<Step>(x, columns); x += 8) {
        __m256i* f = reinterpret_cast<__m256i*>(found + x);
        __m256i* r = reinterpret_cast<__m256i*>(run + x);
        const __m256i rv = _mm256_loadu_si256(r);
        const __m256i shadow = shadowLanes(samples8<Step>(now, x), samples8<Step>(after, x),
                                           samples8<Step>(below, x), dark, threshold);
        // Subtracting the run so far keeps the result at the line before the run began, however
        // long the run grows.
        _mm256_storeu_si256(f,
                            _mm256_blendv_epi8(_mm256_loadu_si256(f), _mm256_sub_epi32(before, rv), shadow));
        _mm256_storeu_si256(r, _mm256_and_si256(shadow, _mm256_add_epi32(rv, one)));
    }
    return x;
}

// The vector functions are built for AVX2 by their own attribute, so they may only be called after
// this run-time check; other processors take the scalar loops for the whole line.
bool useAvx2() {
    return Kdi::Rasto::UseCpuFeature(Kdi::Rasto::CpuFeature::Avx2);
}

} // namespace

void CEdgeFlt_TopShadowEdge::filterLine(const CImgLineBuffer& lines, int32_t width, int32_t line,
                                        int32_t darkLevel, int32_t stepThreshold) {
    const int32_t columns = std::min<int32_t>(width, int32_t(edge.size()));
    const unsigned char* now = lines.row(line);
    const unsigned char* before = lines.row(line - 1);
    const unsigned char* above = lines.row(line - topExtent);
    const int64_t step = lines.pixelStep();
    int32_t* const found = edge.data();
    int32_t* const run = runLength.data();
    int32_t x = 0;
    if (useAvx2())
        x = step == 1 ? topShadowLineAvx2<1>(now, before, above, found, run, columns, line, darkLevel,
                                             stepThreshold)
                      : topShadowLineAvx2<3>(now, before, above, found, run, columns, line, darkLevel,
                                             stepThreshold);
    // Takes the columns the vector form left over, or all of them without AVX2, and must follow
    // the same rule as the vector form.
    for (; x < columns; ++x) {
        // A column is settled once its first shadow run has ended.
        if (found[x] != kNoEdge && run[x] == 0)
            continue;
        const int64_t at = x * step;
        const int32_t a = (now[at] + before[at]) / 2;
        if (above[at] - a > stepThreshold && a < darkLevel) {
            found[x] = line + 1;
            ++run[x];
        } else {
            run[x] = 0;
        }
    }
}

namespace {

template <int32_t Step>
void bottomShadowLine(const unsigned char* __restrict now, const unsigned char* __restrict after,
                      const unsigned char* __restrict below, int32_t* __restrict found,
                      int32_t* __restrict run, int32_t columns, int32_t line, int32_t darkLevel,
                      int32_t stepThreshold) {
    int32_t x = 0;
    if (useAvx2())
        x = bottomShadowLineAvx2<Step>(now, after, below, found, run, columns, line, darkLevel,
                                       stepThreshold);
    for (; x < columns; ++x) {
        const int32_t a = (now[x * Step] + after[x * Step]) / 2;
        const bool shadow = below[x * Step] - a > stepThreshold && a < darkLevel;
        const int32_t r = run[x];
        found[x] = shadow ? line - r - 1 : found[x];
        run[x] = shadow ? r + 1 : 0;
    }
}

} // namespace

void CEdgeFlt_BtmShadowEdge::filterLine(const CImgLineBuffer& lines, int32_t width, int32_t line,
                                        int32_t darkLevel, int32_t stepThreshold) {
    const int32_t columns = std::min<int32_t>(width, int32_t(edge.size()));
    const unsigned char* now = lines.row(line);
    const unsigned char* after = lines.row(line + 1);
    const unsigned char* below = lines.row(line + bottomExtent);
    if (lines.pixelStep() == 1)
        bottomShadowLine<1>(now, after, below, edge.data(), runLength.data(), columns, line, darkLevel,
                            stepThreshold);
    else
        bottomShadowLine<3>(now, after, below, edge.data(), runLength.data(), columns, line, darkLevel,
                            stepThreshold);
}

// Runner

bool CEdgeFltRunner::init(CImg::tagIMGSET& first, CImg::tagIMGSET& second, const tagSHADOWTRACE& option) {
    m_sideOffset = option.sideOffset;
    firstGeometry = first;
    // The stored geometry drops the pixel pointer, so nothing here reads the image through it
    // later.
    firstGeometry.img = nullptr;
    secondGeometry = second;
    secondGeometry.img = nullptr;
    m_queRemainImgF.init(first);
    m_queRemainImgB.init(second);
    firstFilter.reset();
    secondFilter.reset();
    secondFilter.reset(new (std::nothrow) CEdgeFlt_TopShadowEdge);
    if (option.reverseFirst)
        firstFilter.reset(new (std::nothrow) CEdgeFlt_TopShadowEdge);
    else
        firstFilter.reset(new (std::nothrow) CEdgeFlt_BtmShadowEdge);
    if (!firstFilter || !secondFilter)
        return false;
    // The trim span has to be set before init, which converts it to pixels.
    firstFilter->setTrimSpanMm(option.trimSpanMm);
    secondFilter->setTrimSpanMm(option.trimSpanMm);
    firstFilter->init(first);
    // Holds the second image's edge in the first image's columns, hence the first image's width;
    // firstOnSecond is the reverse.
    secondOnFirst.init(first);
    secondFilter->init(second);
    firstOnSecond.init(second);
    // The larger extent of either filter on each side, plus the judged line. Extents of 4 and 2
    // above and 1 and 3 below need 4 + 3 + 1 = 8 lines, so the queue still holds the farthest row
    // each filter compares.
    m_requiredLines = std::max(firstFilter->topExtent, secondFilter->topExtent) +
                      std::max(firstFilter->bottomExtent, secondFilter->bottomExtent) + 1;
    m_fixed = false;
    m_firstIsTop = option.reverseFirst;
    m_squareByLines = option.squareByLines;
    m_darkLevel[0] = option.darkLevel[0];
    m_darkLevel[1] = option.darkLevel[1];
    m_stepThreshold[0] = option.stepThreshold[0];
    m_stepThreshold[1] = option.stepThreshold[1];
    return true;
}

void CEdgeFltRunner::runLine(const unsigned char* firstLine, const unsigned char* secondLine) {
    if (!firstFilter || !secondFilter || m_fixed)
        return;
    m_queRemainImgF.push_back(firstLine);
    m_queRemainImgB.push_back(secondLine);
    // Both queues are filled and emptied together, so the length of one stands for both.
    if (m_queRemainImgF.getQueLine() < m_requiredLines)
        return;
    const int32_t newestB = m_queRemainImgB.poppedLines() + m_queRemainImgB.getQueLine() - 1;
    // The judged line lags behind the newest by bottomExtent, so that the row that far below it is
    // already queued.
    secondFilter->filterLine(m_queRemainImgB, secondGeometry.width, newestB - secondFilter->bottomExtent,
                             m_darkLevel[1], m_stepThreshold[1]);
    const int32_t newestF = m_queRemainImgF.poppedLines() + m_queRemainImgF.getQueLine() - 1;
    firstFilter->filterLine(m_queRemainImgF, firstGeometry.width, newestF - firstFilter->bottomExtent,
                            m_darkLevel[0], m_stepThreshold[0]);
    // Dropped only after both filters have run, since the oldest line may be the row they compare
    // against.
    m_queRemainImgF.pop_front();
    m_queRemainImgB.pop_front();
}

void CEdgeFltRunner::stackRemainImg() {
    m_queRemainImgF.stackRemainImg();
    m_queRemainImgB.stackRemainImg();
}

void CEdgeFltRunner::fixEdge() {
    // A second pass would invert, shift and scale the profiles again.
    if (m_fixed || !firstFilter || !secondFilter)
        return;
    // Turned into image line numbers before the clean-up and the mirroring, which both work on the
    // final direction.
    if (m_firstIsTop)
        firstFilter->inverse(firstLines() - 1);
    firstFilter->noizegate(firstGeometry.xdpi, firstGeometry.ydpi);
    secondFilter->noizegate(secondGeometry.xdpi, secondGeometry.ydpi);

    // The back is the front seen from behind: column x of one image is column
    // W - 1 - x of the other, and the sheet lies sideOffset lines further on
    // in the second image.
    const int32_t w = firstGeometry.width;
    for (int32_t i = 0; i < w; ++i) {
        const size_t mirrored = size_t(w - 1 - i);
        if (size_t(i) < secondFilter->edge.size() && mirrored < secondOnFirst.edge.size()) {
            const int32_t v = secondFilter->edge[size_t(i)];
            if (v != kNoEdge)
                secondOnFirst.edge[mirrored] = v - m_sideOffset;
        }
        if (size_t(i) < firstFilter->edge.size() && mirrored < firstOnSecond.edge.size()) {
            const int32_t v = firstFilter->edge[size_t(i)];
            if (v != kNoEdge)
                firstOnSecond.edge[mirrored] = v + m_sideOffset;
        }
    }
    // Must come after the mirroring: squaring may change the number of columns, and W - 1 - x
    // holds only for the columns as scanned.
    const auto square = [this](CEdge& e, const CImg::tagIMGSET& g) {
        if (m_squareByLines)
            e.normalizeLines(g.xdpi, g.ydpi);
        else
            e.normalize(g.xdpi, g.ydpi);
    };
    square(*secondFilter, firstGeometry);
    square(secondOnFirst, firstGeometry);
    square(*firstFilter, secondGeometry);
    square(firstOnSecond, secondGeometry);
    m_fixed = true;
}
