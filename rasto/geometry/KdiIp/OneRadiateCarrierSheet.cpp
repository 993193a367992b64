/*
 * Finds a document inside a clear carrier folder on a two-sided scan by running the duplex engine
 * twice. After init, page runs the first engine and leaves its corners and slant in the request;
 * the belt test, the cut-outs and the turning all start from those values. A second engine then
 * replaces the first and works on the cut-outs, and its answer is mapped back through m_rotFront
 * and m_rotBack. m_lCarrierStep tells result whether that mapping applies. If no folder type
 * matches or a cut-out cannot be made, the first pass's answer stands.
 */
#include "geometry/KdiIp/OneRadiateCarrierSheet.h"

#include "frame/RastoLog.h"
#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/OneRadiateDuplex.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int kOutOfMemory = 14;
// Process bits of the setting record beside the two-sided methods' own.
constexpr uint32_t kProcessInnerArea = 0x8;
// Chooses the outline that prepare cuts along: the four corners and slant of the first pass when
// set, its upright rectangle when clear. Only the corner outline is moved by the sensor offset, so
// mappedResult tests this same bit before taking the offset out again.
constexpr uint32_t kProcessFromCorners = 0x10;
// dwTag bit asking for the black-belt test.
constexpr uint32_t kTagBeltTest = 0x1;
// The setting record reaches the second pass's thresholds from this size on.
constexpr uint32_t kSettingWithCarrierThresholds = 112;
// Background of the cut-out: filled with white.
constexpr int32_t kFillBackground = 2;
constexpr uint32_t kWhiteRgb = 0xFFFFFF;
// The top of the side whose shadow lies at its trailing edge is whitened.
constexpr int64_t kWhitenedTopMicro = 10000;

// The product is formed in 64 bits and the division drops the fraction, so 1000 micrometres at 300
// dpi are 11 pixels, not 12.
int32_t pixelsOf(int64_t micrometres, int32_t dpi) {
    return narrowed(micrometres * dpi / kMicrometresPerInch);
}

// Whether the segment p0 -> p1 crosses the line through u and v, and where.
bool crossesLine(Kdi::tagPOINT p0, Kdi::tagPOINT p1, Kdi::tagPOINT u, Kdi::tagPOINT v, Kdi::tagPOINT* at,
                 bool onSegmentUV) {
    const int64_t ex = int64_t(v.x) - u.x, ey = int64_t(v.y) - u.y;
    // num / den is how far along p0 -> p1 the crossing lies, 0 at p0 and 1 at p1. Comparing signs
    // and magnitudes keeps the range test exact, without a division; den is 0 for parallel lines.
    const int64_t num = ey * (int64_t(v.x) - p0.x) - ex * (int64_t(v.y) - p0.y);
    const int64_t den = ey * (int64_t(p1.x) - p0.x) - ex * (int64_t(p1.y) - p0.y);
    if (den == 0 || (num < 0) != (den < 0) || std::abs(num) > std::abs(den))
        return false;
    const Kdi::tagPOINT c{narrowed(p0.x + num * (int64_t(p1.x) - p0.x) / den),
                          narrowed(p0.y + num * (int64_t(p1.y) - p0.y) / den)};
    if (onSegmentUV) {
        // The crossing must also lie between u and v (within a pixel).
        const int64_t dot = (int64_t(c.x) - u.x) * ex + (int64_t(c.y) - u.y) * ey;
        const int64_t len = ex * ex + ey * ey;
        // dot is the distance along the edge times the edge's length, so the slack has to grow
        // with the length too. For a level edge of 100 pixels it is 200, which lets the crossing
        // lie 2 pixels beyond either end.
        const int64_t slack = 2 * (std::abs(ex) + std::abs(ey));
        if (dot < -slack || dot > len + slack)
            return false;
    }
    if (at != nullptr)
        *at = c;
    return true;
}

// Edges of a figure given top-left, bottom-left, top-right, bottom-right.
constexpr int kEdges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};

Kdi::tagPOINT centreOf(const Kdi::tagPOINT c[4]) {
    return {narrowed((int64_t(c[0].x) + c[1].x + c[2].x + c[3].x) / 4),
            narrowed((int64_t(c[0].y) + c[1].y + c[2].y + c[3].y) / 4)};
}

// Walks from the figure's centre to p and fails as soon as the line through an edge is met. The
// edges are taken as endless lines, which is right only for convex figures. A point exactly on an
// edge counts as outside, since the walk ends on that line.
bool inside(Kdi::tagPOINT p, const Kdi::tagPOINT figure[4]) {
    const Kdi::tagPOINT centre = centreOf(figure);
    for (const auto& e : kEdges)
        if (crossesLine(centre, p, figure[e[0]], figure[e[1]], nullptr, false))
            return false;
    return true;
}

// Back from square pixels at the smaller resolution to the page's own.
Kdi::tagPOINT toPage(Kdi::tagPOINT p, const tagKDIIMAGEINFO& info) {
    // Undoes the reduction made in prepare, where the finer axis was brought down to the coarser
    // one. At 600 x 300 dpi x is doubled and y is kept. A resolution of 0 leaves the point as it
    // is, which also keeps the divisions below from dividing by zero.
    const int32_t xr = info.lXResolution, yr = info.lYResolution, m = std::min(xr, yr);
    if (m == 0)
        return p;
    if (m != xr)
        p.x = narrowed(int64_t(p.x) * xr / m);
    if (m != yr)
        p.y = narrowed(int64_t(p.y) * yr / m);
    return p;
}

// Green samples of a colour page, the page itself for gray.
int grayCopy(const tagKDIIMAGEINFO& src, CWorkImage& work) {
    if (src.pImg == nullptr || src.lBps != 8 || (src.lSpp != 1 && src.lSpp != 3) || src.lWidth <= 0 ||
        src.lHeight <= 0)
        return -1;
    work.info = CopyImageInfoPrefix(src);
    // The copied description still points at the caller's pixels and carries their line length.
    // Both are cleared so that alloc gives the copy its own block with tightly packed gray lines.
    work.info.pImg = nullptr;
    work.info.lSpp = 1;
    work.info.ulRGBOrder = 0;
    work.info.lSync = 0;
    if (work.alloc(0) != 0)
        return -1;
    // In planar pages each image line is three runs of lSync bytes, one per colour, so a line is
    // three times as long and green is the middle run. In interleaved pixels green is the middle
    // byte, whichever of red and blue comes first.
    const bool planar = src.ulRGBOrder == 1 && src.lSpp == 3;
    const int64_t line = planar ? int64_t(src.lSync) * 3 : src.lSync;
    for (int32_t y = 0; y < src.lHeight; ++y) {
        const unsigned char* from = src.pImg + y * line;
        unsigned char* to = work.info.pImg + int64_t(y) * work.info.lSync;
        if (src.lSpp == 1)
            std::memcpy(to, from, size_t(src.lWidth));
        else if (planar)
            std::memcpy(to, from + src.lSync, size_t(src.lWidth));
        else
            for (int32_t x = 0; x < src.lWidth; ++x)
                to[x] = from[3 * int64_t(x) + 1];
    }
    return 0;
}

} // namespace

int CWorkImage::alloc(unsigned char fill) {
    const int32_t bpp = info.lBps * info.lSpp;
    if (info.lWidth <= 0 || info.lHeight <= 0 || (bpp != 1 && bpp != 8 && bpp != 24))
        return -1;
    // A line length already set by the caller is kept; only 0 is replaced by the packed one.
    // One-bit lines are rounded up to whole bytes, so 10 pixels take 2.
    if (info.lSync == 0)
        info.lSync = bpp == 8 ? info.lWidth : bpp == 24 ? info.lWidth * 3 : (info.lWidth + 7) / 8;
    // tImageSize holds 32 bits, so a block whose size would not fit is refused before anything is
    // allocated.
    const uint64_t bytes = uint64_t(info.lSync) * uint64_t(info.lHeight);
    if (bytes > std::numeric_limits<uint32_t>::max())
        return -1;
    try {
        pixels.assign(size_t(bytes), fill);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    info.tImageSize = uint32_t(bytes);
    // pImg points into the vector, so it has to be set again whenever pixels gets another buffer.
    // A plain copy of a CWorkImage would still point at the source's pixels.
    info.pImg = pixels.data();
    return 0;
}

bool FindBlackBelt(const tagKDIIMAGEINFO* image, Kdi::tagPOINT topLeft, Kdi::tagPOINT topRight,
                   Kdi::tagPOINT slant, const tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO* record,
                   bool front, int32_t d, tagBELTCOUNT* seen) {
    if (image == nullptr || record == nullptr || image->pImg == nullptr || image->lSpp < 1)
        return false;
    const bool planar = image->ulRGBOrder == 1;
    const int64_t sampleStep = planar ? image->lSync : 1;
    const int64_t pixelStep = planar ? 1 : image->lSpp;
    const int64_t lineStep = planar ? int64_t(image->lSpp) * image->lSync : image->lSync;
    // One millimetre is left out at each side of the top edge, so the folder's side edges do not
    // count as belt.
    const int32_t m = pixelsOf(1000, image->lXResolution);
    // Columns left of the page are not there to read.
    const int32_t from = std::max(topLeft.x + m, 0);
    const int32_t to = std::min(image->lWidth, topRight.x - m);
    const int32_t belt = pixelsOf(record->len_belt, image->lYResolution);
    const int32_t ignored = pixelsOf(record->len_ignore, image->lYResolution);
    // The window covers the belt without its ignored first part and has at least one row, even
    // when len_ignore reaches or exceeds len_belt.
    const int32_t rows = belt > ignored ? belt - ignored : 1;
    // Only one side is moved down by the sensor offset: the front when d is negative, the back
    // when it is positive. With d = 12 the back's window starts 12 lines lower and the front's
    // stays.
    const int32_t shift = front && d < 0 ? -d : !front && d > 0 ? d : 0;
    int64_t y = int64_t(topLeft.y) + ignored + shift;

    // The window follows the sheet's top edge, in 16.16 steps per column.
    uint64_t step = 0;
    int direction = 1;
    if (slant.y != 0) {
        // In the encoded slant the smaller component is the drift. With x below y the edge climbs
        // to the right, otherwise it falls. A slant of {5, 1000} gives a step of 327, which is
        // about one line up in every 200 columns.
        if (slant.x < slant.y) {
            step = (uint64_t(uint32_t(slant.x)) << 16) / uint32_t(slant.y);
            direction = -1;
        } else if (slant.x != 0) {
            step = (uint64_t(uint32_t(slant.y)) << 16) / uint32_t(slant.x);
        }
    }
    // The window begins m columns in from the corner, so the drift over those columns is applied
    // before the first one is read.
    uint64_t acc = uint64_t(std::max(m, 0)) * step;
    const auto advance = [&] {
        // Whole lines move y and the fraction stays in acc, so no drift is lost over a wide page.
        if (acc > 0x10000) {
            y += direction * int64_t(acc >> 16);
            acc &= 0xFFFF;
        }
    };
    advance();
    // Each byte of the threshold belongs to one channel, the lowest to the first, which is why at
    // most four channels are compared. A pixel is black only when all of its channels lie below
    // their bytes; one bright channel is enough to reject it.
    const uint32_t threshold = record->th_br[front ? 0 : 1];
    const int32_t spp = std::min(image->lSpp, 4);
    const int64_t height = image->lHeight;
    int64_t black = 0;
    tagBELTCOUNT count{};
    count.firstLine = narrowed(y);
    count.rows = rows;
    for (int32_t x = from; x < to; ++x) {
        const int64_t start = y <= 0 ? 0 : y;
        const int64_t n =
            std::max<int64_t>(y <= 0 ? std::min(height, y + rows) : std::min<int64_t>(rows, height - y), 0);
        int64_t dark = 0;
        for (int64_t r = start; r < start + n; ++r) {
            const unsigned char* px = image->pImg + r * lineStep + x * pixelStep;
            bool all = true;
            for (int32_t s = 0; s < spp && all; ++s)
                all = px[s * sampleStep] < ((threshold >> (8 * s)) & 0xFF);
            dark += all ? 1 : 0;
        }
        // A column counts with all its dark pixels or not at all, so scattered print or dirt
        // cannot add up to a belt. Of 40 rows, 31 must be dark; 30 add nothing.
        if (dark > n * 3 / 4)
            black += dark;
        acc += step;
        advance();
    }
    // The full window is the reference, including rows clipped off at the page's edge, so a belt
    // partly outside the page scores lower. With no columns both sides of the final comparison are
    // 0 and the answer is false.
    const int64_t total = int64_t(rows) * std::max(to - from, 0);
    Kdi::KdiLogger::writeLog("Page:%s, black count = %d, Threashold = %d, total count = %d.",
                             front ? "FRONT" : "BACK", narrowed(black), int(record->dwTh_black),
                             narrowed(total));
    count.black = black;
    count.total = total;
    if (seen != nullptr)
        *seen = count;
    // dwTh_black is a share in 65536ths, compared by multiplying so that nothing is rounded. A
    // value of 32768 asks for more than half of the window.
    return black * 65536 > total * int64_t(record->dwTh_black);
}

Kdi::tagPOINT SlantScaledToLength(Kdi::tagPOINT slant, int32_t xr, int32_t yr, int64_t micrometres) {
    const int64_t m = std::min(xr, yr);
    if (m <= 0)
        return slant;
    const double n = double(micrometres) * double(m) / 25400.0;
    // The length is measured in square pixels at the smaller resolution, since the two components
    // are not comparable while the resolutions differ. The last line brings each back to its own
    // axis.
    const int64_t yy = m * slant.y / yr, xx = m * slant.x / xr;
    const double d = std::sqrt(double(xx * xx + yy * yy));
    if (d == 0)
        return slant;
    int64_t x1 = int64_t(double(xx) * n / d), y1 = int64_t(n * double(yy) / d);
    // A slant whose y part vanishes is written as {0, length} instead of {length, 0}. Both stand
    // for an upright sheet, but the first form falls in the x below y case, where prepare takes
    // the vector itself as the way down.
    if (y1 == 0) {
        y1 = x1;
        x1 = 0;
    }
    return {narrowed(xr * x1 / m), narrowed(yr * y1 / m)};
}

int ReduceResolution(const CWorkImage& src, CWorkImage& dst, bool horizontal, int32_t dpi) {
    const tagKDIIMAGEINFO& in = src.info;
    if (in.pImg == nullptr || in.lBps != 8 || in.lSpp != 1)
        return kDetectInvalidParameter;
    const int64_t b = horizontal ? in.lXResolution : in.lYResolution, a = dpi;
    if (a <= 0 || b <= 0 || a > b)
        return kDetectInvalidParameter;
    const int64_t oldCount = horizontal ? in.lWidth : in.lHeight;
    // The count is rounded down, so the last output sample never reaches past the input: 2550
    // columns from 600 to 400 dpi give 1700. The weights of each sample therefore add up to
    // exactly b.
    const int64_t count = oldCount * a / b;
    if (count <= 0)
        return kDetectInvalidParameter;
    dst.info = in;
    dst.info.pImg = nullptr;
    dst.info.lSync = 0;
    (horizontal ? dst.info.lWidth : dst.info.lHeight) = int32_t(count);
    (horizontal ? dst.info.lXResolution : dst.info.lYResolution) = int32_t(b * a / b);
    if (dst.alloc(0) != 0)
        return kOutOfMemory;
    // Output sample j covers input units [j*b, (j+1)*b), input sample i units [i*a, (i+1)*a).
    const auto reduce = [&](auto sample, auto put) {
        for (int64_t j = 0; j < count; ++j) {
            const int64_t lo = j * b, hi = lo + b;
            int64_t sum = 0;
            // Each input sample counts by the length it shares with the output sample. From 600 to
            // 400 dpi the first output covers units 0 to 600: sample 0 gives 400 of them and
            // sample 1 gives 200.
            for (int64_t i = lo / a; i * a < hi && i < oldCount; ++i)
                sum += (std::min(hi, (i + 1) * a) - std::max(lo, i * a)) * sample(i);
            put(j, sum);
        }
    };
    if (horizontal) {
        for (int32_t y = 0; y < in.lHeight; ++y) {
            const unsigned char* row = in.pImg + int64_t(y) * in.lSync;
            unsigned char* out = dst.info.pImg + int64_t(y) * dst.info.lSync;
            // Divided exactly, rounding to the nearest level.
            reduce(
                [&](int64_t i) { return int64_t(row[i]); },
                [&](int64_t j, int64_t sum) { out[j] = uint8_t(std::min<int64_t>(255, (sum + b / 2) / b)); });
        }
    } else {
        // Works column by column and cuts the quotient down where the horizontal path rounds it. A
        // sum of 1150 at b = 600 gives 1 here and 2 there, so the two directions can differ by one
        // level.
        for (int32_t x = 0; x < in.lWidth; ++x)
            reduce([&](int64_t i) { return int64_t(in.pImg[i * in.lSync + x]); },
                   [&](int64_t j, int64_t sum) { dst.info.pImg[j * dst.info.lSync + x] = uint8_t(sum / b); });
    }
    return 0;
}

void TurnCorners(Kdi::tagPOINT c[4], Kdi::tagPOINT slant) {
    // With either component 0 the sheet is upright, and the corners keep both their places and
    // their names.
    const int64_t dx = slant.x, dy = slant.y;
    if (dx == 0 || dy == 0)
        return;
    // Both encodings become one turn about the origin, with p along the edge and q as signed
    // drift. {4, 3} takes (100, 0) to (80, 60), falling to the right; {3, 4} takes it to (80,
    // -60), rising.
    const int64_t p = dx < dy ? dy : dx, q = dx < dy ? dx : -dy;
    const double e = std::sqrt(double(p * p + q * q));
    Kdi::tagPOINT t[4];
    for (int k = 0; k < 4; ++k)
        t[k] = {narrowed(int64_t(double(c[k].x * p + c[k].y * q) / e)),
                narrowed(int64_t(double(c[k].y * p - c[k].x * q) / e))};
    // Named again by their places: the two upper ones are the top pair.
    const bool firstUpper = t[0].y <= t[1].y, lastUpper = t[2].y <= t[3].y;
    // Each side's pair is ordered by height first: e1 over f on the left, g over h on the right.
    // The branches below then need few comparisons to find the two highest of the four.
    const Kdi::tagPOINT e1 = firstUpper ? t[0] : t[1], f = firstUpper ? t[1] : t[0];
    const Kdi::tagPOINT g = lastUpper ? t[2] : t[3], h = lastUpper ? t[3] : t[2];
    Kdi::tagPOINT t1, t2, b1, b2;
    // After a steep turn both corners of one side can be the highest two, so the top pair is not
    // simply one from each side. Where g and h both lie above e1, the whole right side becomes the
    // top; where f lies above g, the whole left side does.
    if (g.y < e1.y) {
        if (h.y < e1.y) {
            t1 = g, t2 = h, b1 = f, b2 = e1;
        } else {
            t1 = g, t2 = e1, b1 = f, b2 = h;
        }
    } else if (f.y < g.y) {
        t1 = f, t2 = e1, b1 = g, b2 = h;
    } else {
        t1 = g, t2 = e1, b1 = f, b2 = h;
    }
    // Within each pair the smaller x becomes the left corner, which restores the order top-left,
    // bottom-left, top-right, bottom-right that kEdges and the callers index by.
    const bool topSwap = t1.x < t2.x, bottomSwap = b2.x < b1.x;
    c[0] = topSwap ? t1 : t2;
    c[2] = topSwap ? t2 : t1;
    c[1] = bottomSwap ? b2 : b1;
    c[3] = bottomSwap ? b1 : b2;
}

Kdi::tagRECT OverlapRectangle(const Kdi::tagRECT& r, Kdi::tagPOINT slant, const Kdi::tagPOINT q[4]) {
    Kdi::tagPOINT rc[4] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.top}, {r.right, r.bottom}};
    // The rectangle is turned about the origin of the coordinates, so q must be given in the same
    // turned frame, before any offset is added.
    TurnCorners(rc, slant);
    std::vector<Kdi::tagPOINT> points;
    for (const auto& e : kEdges)
        for (const auto& f : kEdges) {
            Kdi::tagPOINT at{};
            if (crossesLine(rc[e[0]], rc[e[1]], q[f[0]], q[f[1]], &at, true))
                points.push_back(at);
        }
    // The overlap of two convex figures has its corners at edge crossings or at corners of one
    // figure lying inside the other. When one figure holds the other there are no crossings at
    // all, so these tests have to supply the points.
    for (int k = 0; k < 4; ++k) {
        if (inside(rc[k], q))
            points.push_back(rc[k]);
        if (inside(q[k], rc))
            points.push_back(q[k]);
    }
    // Figures that do not meet give the whole turned rectangle. This also guarantees the one point
    // that the bounding box starts from.
    if (points.empty())
        points.assign(rc, rc + 4);
    Kdi::tagRECT out{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Kdi::tagPOINT& p : points) {
        out.left = std::min(out.left, p.x);
        out.top = std::min(out.top, p.y);
        out.right = std::max(out.right, p.x);
        out.bottom = std::max(out.bottom, p.y);
    }
    return out;
}

// The method

int COneRadiateCarrierSheet::initEngine(tagONERADIATESTATE& state,
                                        tagDETECTSLANTSIZEEX_ONERADIATE_EX& request, bool second,
                                        tagKDIIMAGEINFO& front) {
    // This discards the engine of the earlier pass together with its results, so page must have
    // copied them into the request before it asks for the second engine.
    m_engine.reset(new (std::nothrow) CDetectSizeWithDuplex2);
    if (!m_engine)
        return kDetectNotEnoughMemory;
    if (const int r = DuplexTrimWidths(state, request); r != 0)
        return r;
    CDetectSizeWithDuplex2::tagOPTION o{};
    o.size = CDetectSizeWithDuplex2::kOptionSize;
    o.stepThreshold[0] = o.stepThreshold[1] = CDetectSizeWithDuplex2::kDefaultStepThreshold;
    o.darkLevel[0] = o.darkLevel[1] = CDetectSizeWithDuplex2::kDefaultDarkLevel;
    // The second pass compares cut-outs that prepare has already placed on each side, so no sensor
    // offset is passed on.
    o.sideOffset = second ? 0 : request.pScannerInfo->duplex_offset;
    if (const auto* s = request.pSettingInfo; s != nullptr) {
        // A negative entry means the caller has no wish for that side, and the default stays.
        const auto take = [](int32_t to[2], const int32_t from[2]) {
            for (int k = 0; k < 2; ++k)
                if (from[k] >= 0)
                    to[k] = from[k];
        };
        if (!second) {
            take(o.darkLevel, s->duplex_br_th);
            take(o.stepThreshold, s->duplex_edge_th);
        }
        // Later members of the setting record are read only when cbsize says the caller's record
        // reaches that far.
        if (s->cbsize >= kSettingWithBaseBack) {
            o.slantFromBottom[0] = s->bIsBaseBack[0];
            o.slantFromBottom[1] = s->bIsBaseBack[1];
        }
        if (s->cbsize >= kSettingWithProcessFlag) {
            o.reverseFirst = (s->dwProcessFlag & kProcessReverseFirst) ? 1 : 0;
            if (s->dwProcessFlag & kProcessNoLengthCheck)
                o.flags |= CDetectSizeWithDuplex2::kSkipLengthChecks;
        }
        // The second pass has thresholds of its own. With a shorter record it runs on the
        // defaults, not on the values the caller gave for the first pass.
        if (second && s->cbsize >= kSettingWithCarrierThresholds) {
            take(o.darkLevel, s->duplex_cs_br_th);
            take(o.stepThreshold, s->duplex_cs_edge_th);
        }
        // The engine's first image is the back: the words go in image order.
        std::swap(o.darkLevel[0], o.darkLevel[1]);
        // Without a setting record the swap is not needed, because the defaults are the same for
        // both sides.
        std::swap(o.stepThreshold[0], o.stepThreshold[1]);
    }
    CImg::tagIMGSET page = ImgSetOf(&front), same = page;
    return m_engine->Initialize(page, same, o, request.pScanInfo->shadowID == 1);
}

int COneRadiateCarrierSheet::init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    m_lCarrierStep = 0;
    // The caller has to ask for corners and slant, because the belt test and the cut-outs read
    // them back from the request after the first pass.
    const uint32_t needed = kWantCorners | kWantSlant;
    if (!state.duplex || state.blackBack || (request.dwFlags & needed) != needed ||
        !request.pScanInfo->DuplexScan)
        return kDetectInvalidParameter;
    return initEngine(state, request, false, state.infoFront);
}

int COneRadiateCarrierSheet::band(int32_t phase, tagKDIIMAGEINFO* band, tagONERADIATESTATE&,
                                  tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    if (!m_engine)
        return kDetectInvalidParameter;
    // The carrier step stays at the 0 that init set, so a page fed in bands ends in the plain
    // branch of result.
    return DuplexBand(*m_engine, phase, band, request.pScanInfo->pImg);
}

int COneRadiateCarrierSheet::sheetType(tagKDIIMAGEINFO* page,
                                       tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) const {
    const auto* s = request.pSettingInfo;
    if (s == nullptr || s->pCSInfo == nullptr || s->csinfo_count <= 0)
        return -1;
    const auto& scan = *request.pScanInfo;
    const int32_t d = request.pScannerInfo->duplex_offset;
    const auto* at = reinterpret_cast<const unsigned char*>(s->pCSInfo);
    for (int32_t i = 0; i < s->csinfo_count; ++i) {
        // Records are copied out because they vary in length and need not be aligned. Members
        // beyond a short record's end stay 0.
        tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO record{};
        uint32_t size = 0;
        std::memcpy(&size, at, sizeof size);
        // A record too short to hold its own size would never move the walk on.
        if (size < sizeof size)
            return -1;
        std::memcpy(&record, at, std::min<size_t>(size, sizeof record));
        at += size;
        // A tag of 0 matches without any test, so such a record serves as a catch-all and the ones
        // behind it are never reached. Other tags without the belt bit are passed over.
        if (record.dwTag == 0)
            return i;
        if (!(record.dwTag & kTagBeltTest))
            continue;
        // The belt has to show on both sides, each with its own corners and slant; the back is
        // looked at only when the front has passed.
        if (FindBlackBelt(page, request.leftTop, request.rightTop, request.slantVector, &record, true, d) &&
            FindBlackBelt(scan.pImg, scan.leftTopBack, scan.rightTopBack, scan.slantVectorBack, &record,
                          false, d))
            return i;
    }
    return -1;
}

int COneRadiateCarrierSheet::prepare(const tagKDIIMAGEINFO& image,
                                     const tagDETECTSLANTSIZEEX_ONERADIATE_EX& request,
                                     const tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO& record,
                                     int32_t t, tagROTATEINFO& rot, CWorkImage& prepared) const {
    const uint32_t process = request.pSettingInfo != nullptr ? request.pSettingInfo->dwProcessFlag : 0;
    rot = {};
    rot.ulSize = kRotateInfoSize;
    rot.bWholePage = 1;
    rot.bInterpolate = 0;
    if (process & kProcessFromCorners) {
        // Both sides are cut along the front's outline, so the two images show the same part of
        // the folder. page passes -d for the front and d for the back, and since only a positive t
        // moves the outline, at most one side shifts.
        rot.ptLeftTop = request.leftTop;
        rot.ptRightTop = request.rightTop;
        rot.ptLeftBottom = request.leftBottom;
        rot.ptRightBottom = request.rightBottom;
        rot.vectorSlant = request.slantVector;
        if (t > 0)
            for (Kdi::tagPOINT* p : {&rot.ptLeftTop, &rot.ptRightTop, &rot.ptLeftBottom, &rot.ptRightBottom})
                p->y += t;
    } else {
        const Kdi::tagPOINT o = request.rectXY;
        const tagSLANTSIZE z = request.rectSize;
        rot.ptLeftTop = o;
        rot.ptRightTop = {o.x + z.cx, o.y};
        rot.ptLeftBottom = {o.x, o.y + z.cy};
        rot.ptRightBottom = {o.x + z.cx, o.y + z.cy};
        // {width, 0} is the encoding of an upright sheet, so this cut-out is not turned.
        rot.vectorSlant = {z.cx, 0};
    }
    CWorkImage work;
    if (grayCopy(image, work) != 0)
        return -1;
    const int32_t xr = work.info.lXResolution, yr = work.info.lYResolution;
    if (xr != yr) {
        // Only the finer axis is reduced, down to the other's resolution; no pixels are invented.
        // Corners and slant are scaled with it, since everything from here on is in square pixels.
        const bool horizontal = xr > yr;
        CWorkImage square;
        if (const int r = ReduceResolution(work, square, horizontal, std::min(xr, yr)); r != 0)
            return r;
        const int64_t nx = square.info.lXResolution, ny = square.info.lYResolution;
        for (Kdi::tagPOINT* p : {&rot.ptLeftTop, &rot.ptRightTop, &rot.ptLeftBottom, &rot.ptRightBottom}) {
            p->x = narrowed(p->x * nx / xr);
            p->y = narrowed(p->y * ny / yr);
        }
        rot.vectorSlant = scale_slant(rot.vectorSlant, nx, xr, ny, yr);
        // Rounding may have wiped out a short slant. A vector of {0, 0} has no direction, so it is
        // replaced by an upright one.
        if (rot.vectorSlant.x == 0 && rot.vectorSlant.y == 0)
            rot.vectorSlant = {1, 0};
        work = std::move(square);
        // The description now has to point at the buffer that was moved in.
        work.info.pImg = work.pixels.data();
    }
    const int32_t wx = work.info.lXResolution, wy = work.info.lYResolution;
    rot.lSrcWidth = work.info.lWidth;
    rot.lBitsPerPixel = work.info.lBps * work.info.lSpp;
    rot.lBackgroundMode = kFillBackground;
    rot.ulBackgroundColor = kWhiteRgb;

    Kdi::tagPOINT slant = rot.vectorSlant;
    if (process & kProcessInnerArea) {
        const int64_t length = record.SheetSize.cy != 0 ? record.SheetSize.cy
                                                        : (int64_t(work.info.lHeight) - rot.ptLeftTop.y) *
                                                              kMicrometresPerInch / wy;
        if (pixelsOf(length, wy) < (int64_t(rot.ptLeftTop.y) + rot.ptRightTop.y) / 2 ||
            rot.ptRightTop.x == rot.ptLeftTop.x)
            return kDetectInvalidParameter;
        const Kdi::tagPOINT v = SlantScaledToLength(slant, wx, wy, length);
        // Finds the direction square to the top edge, pointing down the page. For {3, 4} it is {3,
        // 4} itself, for {4, 3} it is {-3, 4}. Both lower corners are set with it, so the lower
        // corners of the first pass no longer matter.
        const Kdi::tagPOINT down = v.x < v.y ? v : Kdi::tagPOINT{-v.y, v.x};
        rot.ptLeftBottom = {rot.ptLeftTop.x + down.x, rot.ptLeftTop.y + down.y};
        rot.ptRightBottom = {rot.ptRightTop.x + down.x, rot.ptRightTop.y + down.y};
        slant = v;
        rot.vectorSlant = v;
    }
    // The folder's margins, trimmed off in engine corner order.
    Kdi::tagPOINT c[4];
    // TrimFourPointPixels expects the corners in an order that depends on the slant's direction.
    // slots remembers where each one came from, so the trimmed points go back to the right
    // members.
    Kdi::tagPOINT* slots[4];
    Kdi::tagPOINT* const corners[4] = {&rot.ptLeftTop, &rot.ptRightTop, &rot.ptLeftBottom,
                                       &rot.ptRightBottom};
    static constexpr int kFalling[4] = {3, 2, 0, 1}, kRising[4] = {0, 3, 1, 2};
    const int* place = slant.x > slant.y ? kFalling : kRising;
    for (int k = 0; k < 4; ++k) {
        c[place[k]] = *corners[k];
        slots[place[k]] = corners[k];
    }
    // The first and last margins are measured along y and the middle two along x, hence the
    // different resolutions.
    const tagTRIMWIDTHS margins{pixelsOf(record.SheetMargin[0], wy), pixelsOf(record.SheetMargin[1], wx),
                                pixelsOf(record.SheetMargin[2], wx), pixelsOf(record.SheetMargin[3], wy)};
    TrimFourPointPixels(c, margins, slant);
    for (int k = 0; k < 4; ++k)
        *slots[k] = c[k];

    // Works out the size of the turned image, which has to be known before the target block can be
    // allocated.
    if (const int r = GetRotateImagePaperSize(&rot); r != 0)
        return r;
    prepared.info = work.info;
    prepared.info.pImg = nullptr;
    prepared.info.lWidth = rot.lDstWidth;
    prepared.info.lHeight = rot.lDstHeight;
    prepared.info.lSync = 0;
    if (prepared.alloc(0) != 0)
        return kDetectNotEnoughMemory;
    rot.lDstWidth = prepared.info.lWidth;
    return RotateImagePage(&work.info, &prepared.info, &rot);
}

int COneRadiateCarrierSheet::page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
                                  tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    if (!m_engine)
        return kDetectInvalidParameter;
    auto& scan = *request.pScanInfo;
    if (!BandReadable(scan.pImg))
        return kDetectInvalidParameter;
    m_lCarrierStep = 0;
    // The whole page goes to first in one piece, so last gets empty images and only closes the
    // pass.
    CImg::tagIMGSET front = ImgSetOf(page), back = ImgSetOf(scan.pImg), none{}, noneBack{};
    int r = m_engine->first(front, back);
    if (r == 0)
        r = m_engine->last(none, noneBack);
    // The first pass is written to the request here. It is the input of the folder test and also
    // the final answer if no folder is found.
    if (r == 0)
        r = DuplexResult(*m_engine, state, request);
    if (r != 0)
        return r;

    const int type = sheetType(page, request);
    if (type < 0 || page == nullptr || scan.pImg == nullptr)
        return 0;
    const auto* at = reinterpret_cast<const unsigned char*>(request.pSettingInfo->pCSInfo);
    // Steps over the records before the match. sheetType has already walked them and refused any
    // too short to hold its size, so the sizes need no second check.
    for (int i = 0; i < type; ++i) {
        uint32_t size = 0;
        std::memcpy(&size, at, sizeof size);
        at += size;
    }
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO record{};
    uint32_t size = 0;
    std::memcpy(&size, at, sizeof size);
    std::memcpy(&record, at, std::min<size_t>(size, sizeof record));

    m_lCarrierStep = 1;
    const int32_t d = request.pScannerInfo->duplex_offset;
    CWorkImage preparedFront, preparedBack;
    if (prepare(*page, request, record, -d, m_rotFront, preparedFront) != 0 ||
        prepare(*scan.pImg, request, record, d, m_rotBack, preparedBack) != 0) {
        // A failed cut-out is no error for the caller: the first pass's result is already in the
        // request, and the step goes back to 0 so that result does not try to map.
        m_lCarrierStep = 0;
        return 0;
    }
    // The side whose shadow lies at its trailing edge starts with the folder's belt.
    CWorkImage& whitened = scan.shadowID == 1 ? preparedBack : preparedFront;
    // Ten millimetres are 118 lines at 300 dpi, limited to the height of the cut-out so that the
    // fill stays inside its block.
    const int64_t lines =
        std::min<int64_t>(pixelsOf(kWhitenedTopMicro, whitened.info.lYResolution), whitened.info.lHeight);
    std::fill_n(whitened.info.pImg, size_t(std::max<int64_t>(lines, 0) * whitened.info.lSync), 0xFF);
    // The engine is set up from one description for both sides, so both cut-outs take the smaller
    // width and height. Only the descriptions shrink; the pixels and line lengths stay, so the
    // rows are still found at the same places.
    const int32_t w = std::min(preparedFront.info.lWidth, preparedBack.info.lWidth);
    const int32_t h = std::min(preparedFront.info.lHeight, preparedBack.info.lHeight);
    for (CWorkImage* p : {&preparedFront, &preparedBack}) {
        p->info.lWidth = w;
        p->info.lHeight = h;
    }

    if (r = initEngine(state, request, true, preparedFront.info); r != 0)
        return r;
    CImg::tagIMGSET pf = ImgSetOf(&preparedFront.info), pb = ImgSetOf(&preparedBack.info);
    r = m_engine->first(pf, pb);
    if (r == 0)
        r = m_engine->last(none, noneBack);
    if (r == 0)
        r = mappedResult(state, request);
    return r;
}

int COneRadiateCarrierSheet::result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    if (!m_engine)
        return kDetectInvalidParameter;
    return m_lCarrierStep == 1 ? mappedResult(state, request) : DuplexResult(*m_engine, state, request);
}

int COneRadiateCarrierSheet::mappedResult(tagONERADIATESTATE& state,
                                          tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) {
    auto& scan = *request.pScanInfo;
    // The engine's answer is in cut-out coordinates, so it goes into copies first. The caller's
    // records stay as they were if DuplexResult fails, and the extra flag bits are set in the copy
    // only.
    tagDETECTSLANTSIZEEX_ONERADIATE_EX scratch = request;
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO scratchScan = scan;
    scratchScan.cbsize = kOneRadiateExScanInfoSize;
    scratch.dwFlags = request.dwFlags | 31;
    scratch.pScanInfo = &scratchScan;
    if (const int r = DuplexResult(*m_engine, state, scratch); r != 0)
        return r;

    struct Side {
        Kdi::tagPOINT corners[4]; // top-left, bottom-left, top-right, bottom-right
        Kdi::tagPOINT rectXY;
        tagSLANTSIZE rectSize;
        Kdi::tagPOINT slant;
    };
    const auto map = [&](const Side& found, const tagROTATEINFO& rot, const tagKDIIMAGEINFO& info,
                         Side& out) {
        Kdi::tagPOINT c[4];
        std::copy(found.corners, found.corners + 4, c);
        // Turning takes place about the cut-out's origin, before the offset is added. The reverse
        // order would swing the points around the page's corner instead.
        TurnCorners(c, rot.vectorSlant);
        const auto placed = [&](Kdi::tagPOINT p) {
            return toPage({p.x + rot.ptLeftTop.x, p.y + rot.ptLeftTop.y}, info);
        };
        for (int k = 0; k < 4; ++k)
            out.corners[k] = placed(c[k]);
        const Kdi::tagRECT r{found.rectXY.x, found.rectXY.y, found.rectXY.x + found.rectSize.cx,
                             found.rectXY.y + found.rectSize.cy};
        // The rectangle found in the upright cut-out is tilted on the page, so its bounding box
        // there would be too large. Limiting it to the overlap with the turned corners keeps it
        // close to the document.
        const Kdi::tagRECT overlap = OverlapRectangle(r, rot.vectorSlant, c);
        const Kdi::tagPOINT lt = placed({overlap.left, overlap.top}),
                            rb = placed({overlap.right, overlap.bottom});
        out.rectXY = lt;
        // The size is taken from two mapped points because x and y may be stretched by different
        // factors on the way to the page.
        out.rectSize = {rb.x - lt.x, rb.y - lt.y};
        Kdi::tagPOINT s{rot.vectorSlant.x + found.slant.x, rot.vectorSlant.y + found.slant.y};
        const int32_t xr = info.lXResolution, yr = info.lYResolution;
        // Vectors from the square pixels are stretched along the finer axis, as toPage does for
        // points: at 600 x 300 dpi x is doubled.
        if (xr != 0 && yr != 0) {
            if (xr > yr)
                s.x = narrowed(int64_t(s.x) * xr / yr);
            else
                s.y = narrowed(int64_t(s.y) * yr / xr);
        }
        out.slant = s;
    };
    const Side front{{scratch.leftTop, scratch.leftBottom, scratch.rightTop, scratch.rightBottom},
                     scratch.rectXY,
                     scratch.rectSize,
                     scratch.slantVector};
    const Side back{{scratchScan.leftTopBack, scratchScan.leftBottomBack, scratchScan.rightTopBack,
                     scratchScan.rightBottomBack},
                    scratchScan.rectXYBack,
                    scratchScan.rectSizeBack,
                    scratchScan.slantVectorBack};
    Side f{}, b{};
    map(front, m_rotFront, state.infoFront, f);
    map(back, m_rotBack, state.infoBack, b);

    const int32_t d = request.pScannerInfo->duplex_offset;
    const uint32_t process = request.pSettingInfo != nullptr ? request.pSettingInfo->dwProcessFlag : 0;
    if (d != 0 && (process & kProcessFromCorners)) {
        // The side read later loses the lines between the sensors.
        Side& later = d > 0 ? b : f;
        // Always the negative size of the offset, on the same side that prepare moved down. With d
        // = 12 the back goes up 12 lines, with d = -12 the front does.
        const int32_t by = d > 0 ? -d : d;
        for (Kdi::tagPOINT& p : later.corners)
            p.y += by;
        later.rectXY.y += by;
    }
    // Corners and slant are written without asking for their flags, because init refuses a request
    // that lacks either. The rectangle was optional, so it is written only when wanted.
    request.leftTop = f.corners[0];
    request.leftBottom = f.corners[1];
    request.rightTop = f.corners[2];
    request.rightBottom = f.corners[3];
    scan.leftTopBack = b.corners[0];
    scan.leftBottomBack = b.corners[1];
    scan.rightTopBack = b.corners[2];
    scan.rightBottomBack = b.corners[3];
    if (request.dwFlags & kWantRectangle) {
        request.rectXY = f.rectXY;
        request.rectSize = f.rectSize;
        scan.rectXYBack = b.rectXY;
        scan.rectSizeBack = b.rectSize;
    }
    request.slantVector = f.slant;
    scan.slantVectorBack = b.slant;
    return 0;
}
