/*
 * Finds, for each column, where the shadow along the top or bottom of a page starts and ends and
 * where the document begins behind it, then overwrites the shadow in place with nearby background.
 * removeShadow checks the request, converts its distances to rows and hands them to Shadow, whose
 * run() drives the steps in a fixed order. The steps share three vectors, S, E and D, which hold a
 * row number or a negative mark per column. A scan fills them, a median and the line corrections
 * tidy them, and painting comes last, so a step that gives up leaves the pixels unchanged.
 */
#include "filters/KdiIp/RemoveShadow.h"

#include "frame/AnswerCode.h"
#include "frame/KdiImageLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using Kdi::Rasto::kdiHoldsPixels;
using Kdi::Rasto::kdiLine;

namespace RemoveShadowSpace {
namespace {

constexpr int32_t kMicronsPerInch = 25400;
// Resolution that stands in when the image has none: for the setup
// distances, the edge margin and the median window only.
constexpr int32_t kFallbackResolution = 300;
// Defaults of the request, micrometres unless noted.
constexpr int32_t kDefaultShadowWidth = 850;
constexpr int32_t kDefaultDocumentGap = 500;
constexpr int32_t kDefaultThreshold = 15; // per sample
constexpr int32_t kDefaultSearchRange = 2000;
// The expected edge must lie this far inside the image.
constexpr int32_t kEdgeMargin = 500;
// Rows between the two compared rows of the edge scan.
constexpr int32_t kCompareDistance = 400;
// Columns passed over after the first usable one when the line's extreme is sought.
constexpr int32_t kExtremeSkip = 5000;
// Background rows are taken this far beyond the shadow start.
constexpr int32_t kBackgroundDistance = 2000;
// Copied line ends keep away from the image edges by at least this much.
constexpr int32_t kEndEdgeDistance = 1000;
// Line ends are extended over at most this width.
constexpr int32_t kEndExtension = 5000;
// Narrower images skip the line corrections.
constexpr int32_t kMinCorrectedWidth = 64;

// The product is formed in 64 bits and the quotient is cut towards zero: 500 micrometres at 300
// per inch give 150000 / 25400 = 5. Small distances can therefore become 0, which is why several
// callers raise the result to 1.
int32_t distance(int32_t microns, int32_t resolution) {
    return static_cast<int32_t>(int64_t(microns) * resolution / kMicronsPerInch);
}

int32_t orFallback(int32_t resolution) {
    return resolution != 0 ? resolution : kFallbackResolution;
}

// Columns the edge scan passes over together while none of them changes.
constexpr int32_t kGroup = 32;

// The largest difference between a byte of p and the byte of q in its place.
int32_t largestStep(const unsigned char* p, const unsigned char* q, size_t n) {
    unsigned char most = 0;
    for (size_t k = 0; k < n; ++k) {
        // Subtracting the smaller byte from the larger keeps the result within 0 to 255, so the
        // narrowing cast loses nothing.
        const unsigned char d =
            p[k] > q[k] ? static_cast<unsigned char>(p[k] - q[k]) : static_cast<unsigned char>(q[k] - p[k]);
        most = std::max(most, d);
    }
    return most;
}

// Working state of one run. It keeps references to the caller's info and image, so both must
// outlive it, and the pixels are read and painted through the same image.
struct Shadow {
    REMOVE_SHADOW_PROCESS_INFO& info;
    const tagKDIIMAGEINFO& img;
    int32_t w, h, spp, res, xres;
    // These are aliases of the vectors in info, so changes reach the caller directly. The methods
    // index them by column up to w - 1 without a check, so they must have w entries before a
    // method runs.
    std::vector<int32_t>&D, &E, &S;
    // Columns the edge scan found brightening before darkening; the later
    // steps turn their mark into "undecided", but line ends must not be
    // copied over them.
    std::vector<bool> brightensFirst;

    explicit Shadow(REMOVE_SHADOW_PROCESS_INFO& i)
        : info(i), img(*i.image), w(i.image->lWidth), h(i.image->lHeight), spp(i.image->lSpp),
          res(i.image->lYResolution), xres(i.image->lXResolution), D(i.plDocumentLine), E(i.plShadowEnd),
          S(i.plShadowStart) {}

    // Uses the image's own resolution without the fallback, so an image with resolution 0 gets 0
    // rows here, while the request's distances were converted with 300.
    int32_t rows(int32_t microns) const { return distance(microns, res); }

    // Document row for an edge found at scan row i.
    void setDocument(int32_t x, int32_t i, int32_t b) {
        // The document row is the inner row of the compared pair plus the margin, and it may lie
        // at most G + M beyond the shadow end. With b = 4, G = 5, M = 2 and E = 18 at the top
        // edge, i = 19 gives row 25, which is kept, and i = 20 gives 26, which becomes kTooLong.
        // That mark also closes the column for the scan; CorrectLine later bridges it.
        const int32_t G = info.lDocumentGap, M = info.lMargin;
        if (info.bFront) {
            const int32_t r = i + b + info.lMargin;
            D[x] = E[x] + G + M < r ? kTooLong : r;
        } else {
            const int32_t r = i - b - info.lMargin;
            D[x] = r < E[x] - G - M ? kTooLong : r;
        }
    }

    // Scans row by row from the page's edge until every column has found its
    // document row. Most columns find it within a few rows; the others wait
    // for their shadow to start, which needs a step above the threshold, so
    // a group of such columns whose samples all change less is passed over.
    template <int32_t Spp> void edges() {
        // The two rows must differ, so the distance is at least 1 even when the resolution is 0.
        // At 300 rows per inch it is 4.
        const int32_t b = std::max(1, rows(kCompareDistance));
        // The limit applies to the sum over the samples of a pixel: three samples with a threshold
        // of 15 give 45.
        const int32_t hT = Spp * info.lThreshold;
        const bool front = info.bFront;
        const int32_t groups = (w + kGroup - 1) / kGroup;
        std::vector<uint8_t> open(size_t(w), 0);
        // Per group: open columns, and those among them past their shadow start.
        std::vector<int32_t> openIn(size_t(groups), 0), startedIn(size_t(groups), 0);
        // The open flags and the counters must stay in step with D and S: a column is open exactly
        // while its D is undecided. They let the scan leave out finished groups and stop once no
        // column is open.
        int64_t stillOpen = 0;
        for (int32_t x = 0; x < w; ++x)
            if (D[x] == kUndecided) {
                open[size_t(x)] = 1;
                ++openIn[size_t(x / kGroup)];
                startedIn[size_t(x / kGroup)] += S[x] != kUndecided;
                ++stillOpen;
            }
        // Above a byte's range every group would be quiet; such thresholds
        // take the column-by-column walk.
        const bool passQuiet = info.lThreshold > 0 && info.lThreshold <= 255;
        // Rows run from the page's edge inwards, and the bounds keep the second row, b further in,
        // inside the image.
        for (int32_t i = front ? 0 : h - 1; front ? i < h - b : i >= b; i += front ? 1 : -1) {
            if (stillOpen == 0)
                break;
            const unsigned char* p = kdiLine(img, i, 0);
            const unsigned char* q = kdiLine(img, front ? i + b : i - b, 0);
            for (int32_t g = 0; g < groups; ++g) {
                if (openIn[size_t(g)] == 0)
                    continue;
                const int32_t x0 = g * kGroup, x1 = std::min(w, x0 + kGroup);
                // Passing over gives the same result as the full walk: if no sample changes by
                // more than the threshold, no sum can exceed Spp times the threshold, so no column
                // would start a shadow or be marked. A group with a started column can't be
                // skipped, because there a small change is what ends the shadow.
                if (passQuiet && startedIn[size_t(g)] == 0 &&
                    largestStep(p + x0 * Spp, q + x0 * Spp, size_t(x1 - x0) * Spp) <= info.lThreshold)
                    continue;
                for (int32_t x = x0; x < x1; ++x) {
                    if (open[size_t(x)] == 0)
                        continue;
                    // Taken out before the step and put back afterwards, since column() can set S
                    // as well as reset it to undecided.
                    startedIn[size_t(g)] -= S[x] != kUndecided;
                    column<Spp>(x, i, p, q, b, hT);
                    if (D[x] == kUndecided) {
                        startedIn[size_t(g)] += S[x] != kUndecided;
                    } else {
                        open[size_t(x)] = 0;
                        --openIn[size_t(g)];
                        --stillOpen;
                    }
                }
            }
        }
    }

    // One step of the edge scan for column x at row i (p), against the row
    // b further in (q).
    template <int32_t Spp>
    void column(int32_t x, int32_t i, const unsigned char* p, const unsigned char* q, int32_t b, int32_t hT) {
        const bool front = info.bFront;
        int32_t sum = 0, dmax = 0, vmax = 0, vmin = 255;
        for (int32_t c = 0; c < Spp; ++c) {
            const int32_t a = p[x * Spp + c], d = a - q[x * Spp + c];
            sum += d;
            dmax = std::max(dmax, std::abs(d));
            vmax = std::max(vmax, a);
            vmin = std::min(vmin, a);
        }
        // The document is recognised by one sample changing by more than the threshold in either
        // direction, or by a strongly coloured pixel whose darkest sample is below half its
        // brightest, such as 60 against 130.
        const bool endsHere = Spp * dmax > hT || 2 * vmin < vmax;
        if (S[x] == kUndecided) {
            // A positive sum means the row further in is darker, so the shadow starts here. If the
            // pixel brightens first, D takes a mark instead, which closes the column without a
            // start.
            if (sum > hT)
                S[x] = i;
            else if (sum < -hT)
                D[x] = kBrightensFirst;
        } else if (E[x] == kUndecided) {
            if (sum < hT || Spp * dmax < hT || 2 * vmin < vmax) {
                // A shadow that ends within one row of its start is taken as noise: the start is
                // dropped and the column goes on looking for another.
                if (std::abs(S[x] - i) <= 1) {
                    S[x] = kUndecided;
                } else {
                    const int32_t W = info.lShadowWidth;
                    // The end is the row before the inner compared row, but no further than the
                    // shadow width allows. With S = 10, b = 4 and W = 10 at the top edge, an end
                    // seen at i = 15 gives min(23, 18) = 18, and one seen at i = 25 gives 23.
                    E[x] =
                        front ? std::min(S[x] + b + W - 1, i + b - 1) : std::max(S[x] + 1 - b - W, i - b + 1);
                    if (endsHere)
                        setDocument(x, i, b);
                }
            }
        } else if (endsHere) {
            setDocument(x, i, b);
        }
    }

    void median() {
        // The window spans columns, so its half-width comes from the x resolution: 5 columns at
        // 300, hence 11 entries. The marks take part as ordinary negative values, so a lone mark
        // among rows is replaced by a row and a lone row among marks disappears.
        const int32_t k = distance(kEdgeMargin, orFallback(xres));
        MedeianFilterCore(S, k);
        MedeianFilterCore(D, k);
        MedeianFilterCore(E, k);
    }

    // Column of the line's smallest (front) or largest (back) row.
    int32_t extreme(const std::vector<int32_t>& line) const {
        // The skip is capped at a sixteenth of the width, so a narrow line still has columns left
        // to search.
        const int32_t skip = std::min(rows(kExtremeSkip), w / 16);
        auto usable = [&](int32_t v) { return v >= 0 && (!info.bFront || v < h); };
        auto better = [&](int32_t a, int32_t b) { return info.bFront ? a < b : a > b; };
        auto scan = [&](int32_t from, int32_t step) {
            int32_t x = from;
            while (x >= 0 && x < w && !usable(line[x]))
                x += step;
            int32_t best = -1;
            for (x += step * (skip + 1); x >= 0 && x < w; x += step)
                if (usable(line[x]) && (best < 0 || better(line[x], line[best])))
                    best = x;
            return best;
        };
        // Each scan starts at its own side, looks for a usable entry and begins comparing only
        // beyond the skip. The better of the two results wins, the left one on a tie; -1 comes
        // back when neither finds a row inside the image.
        const int32_t l = scan(0, 1), r = scan(w - 1, -1);
        int32_t x0 = l < 0 ? r : (r >= 0 && better(line[r], line[l]) ? r : l);
        if (x0 < 0 || line[x0] < 0 || line[x0] > h - 1)
            return -1;
        return x0;
    }

    int32_t correctShadowLine() {
        if (w < kMinCorrectedWidth)
            return kShadowDone;
        const int32_t x0 = extreme(S);
        if (x0 < 0)
            return kShadowNone;
        // When the starting column lies within an eighth of the width from a side, both directions
        // get the strict step of 2. Otherwise only the longer side does and the shorter one is
        // allowed 6. For w = 2400, column 200 is near the side, while column 1000 gets step 2 to
        // the right and 6 to the left.
        if (std::min(x0, w - x0) < w / 8) {
            DecideLine(S, x0, 2, true, true);
        } else {
            const bool longRight = x0 < w / 2;
            DecideLine(S, x0, 2, longRight, !longRight);
            DecideLine(S, x0, 6, !longRight, longRight);
        }
        DecideLine(S, x0, std::max(1, res / 127) + 4, true, true);
        return kShadowDone;
    }

    int32_t correctDocumentLine() {
        // Makes the three lines agree before they are followed: without a start the other two
        // entries are dropped, and an undecided document row keeps its shadow only when both start
        // and end are known. This also turns kBrightensFirst into undecided wherever S is
        // undecided.
        for (int32_t x = 0; x < w; ++x) {
            if (D[x] == kUndecided && (E[x] == kUndecided || S[x] == kUndecided))
                E[x] = S[x] = kUndecided;
            if (D[x] != kUndecided && S[x] == kUndecided)
                D[x] = E[x] = kUndecided;
        }
        if (w < kMinCorrectedWidth)
            return kShadowDone;
        const int32_t x0 = extreme(D);
        if (x0 < 0)
            return kShadowNone;
        // Largest distances from the shadow start, in rows. At 300 per inch with the defaults they
        // are 4 + 10 = 14 to the shadow end and 14 + 5 + 2 = 21 to the document.
        const int32_t a = std::max(1, rows(kCompareDistance));
        const int32_t toEnd = a + info.lShadowWidth;
        const int32_t toDocument = toEnd + info.lDocumentGap + info.lMargin;
        if (std::min(x0, w - x0) < w / 8) {
            CorrectLine(E, S, x0, 1, toEnd, true, true);
            CorrectLine(D, S, x0, 1, toDocument, true, true);
        } else {
            // The longer side may move one row per column, the shorter one more: 300 / 127 + 2 = 4
            // rows.
            const int32_t k = std::max(1, res / 127) + 2;
            const bool longRight = x0 < w / 2;
            for (auto [line, dist] : {std::pair{&E, toEnd}, std::pair{&D, toDocument}}) {
                CorrectLine(*line, S, x0, 1, dist, longRight, !longRight);
                CorrectLine(*line, S, x0, k, dist, !longRight, longRight);
            }
        }
        return kShadowDone;
    }

    // Copies the entries of column from to the columns beyond it.
    void copyEnd(int32_t from, int32_t step) {
        const int32_t keepAway =
            std::max(rows(kEndEdgeDistance), info.lShadowWidth + info.lDocumentGap + info.lMargin);
        const int32_t reach = distance(kEndExtension, xres);
        // A shadow start this close to the top or bottom is not carried outwards; the neighbours
        // become undecided and stay unpainted. A negative start counts as close too, so a mark is
        // not copied as a row.
        const bool nearEdge = S[from] < keepAway || S[from] > h - 1 - keepAway;
        for (int32_t n = 1, x = from + step; n <= reach && x >= 0 && x < w; ++n, x += step) {
            if (D[x] == kBrightensFirst || brightensFirst[size_t(x)])
                break;
            S[x] = nearEdge ? kUndecided : S[from];
            E[x] = nearEdge ? kUndecided : E[from];
            D[x] = nearEdge ? kUndecided : D[from];
        }
    }

    void limitDocument(int32_t x) {
        const int32_t gm = info.lDocumentGap + info.lMargin;
        if (S[x] < 0)
            return;
        // The document line must stay on the document's side of the shadow
        // start, at most G + M from it, at either edge.
        D[x] = info.bFront ? std::min(D[x], S[x] + gm) : std::max(D[x], S[x] - gm);
    }

    int32_t extendDocumentLine() {
        auto first = [&](const std::vector<int32_t>& line) {
            for (int32_t x = 0; x < w; ++x)
                if (line[x] >= 0)
                    return x;
            return -1;
        };
        auto last = [&](const std::vector<int32_t>& line) {
            for (int32_t x = w - 1; x >= 0; --x)
                if (line[x] >= 0)
                    return x;
            return -1;
        };
        const int32_t xd = first(D), xe = first(E);
        if (xd < 0 || xe < 0)
            return kShadowNone;
        // Where the shadow end is known further out than the document row, D is drawn as a
        // straight line between the two. With E = 100 at column 10 and D = 108 at column 14,
        // column 12 gets 100 + 8 * 2 / 4 = 104, which is then limited against the shadow start.
        if (xd > xe) {
            for (int32_t x = xd; x > xe; --x) {
                D[x] = E[xe] - int32_t(int64_t(E[xe] - D[xd]) * (x - xe) / (xd - xe));
                limitDocument(x);
            }
        }
        if (xe > 0)
            copyEnd(xe, -1);
        const int32_t ld = last(D), le = last(E);
        if (le > ld) {
            for (int32_t x = ld; x < le; ++x) {
                D[x] = E[le] - int32_t(int64_t(E[le] - D[ld]) * (le - x) / (le - ld));
                limitDocument(x);
            }
        }
        if (le < w - 1)
            copyEnd(le, 1);
        return kShadowDone;
    }

    int32_t checkShadowLine() const {
        int32_t top = h, bottom = 0;
        const std::vector<int32_t>& upper = info.bFront ? S : D;
        const std::vector<int32_t>& lower = info.bFront ? D : S;
        for (int32_t x = 0; x < w; ++x) {
            if (upper[x] >= 0)
                top = std::min(top, upper[x]);
            if (lower[x] >= 0)
                bottom = std::max(bottom, lower[x]);
        }
        // The expected edge must fall within the rows covered by the lines, widened by R on both
        // sides. With rows 100 to 120 and R = 23, expected rows 77 to 143 pass; outside them the
        // detected shadow is ignored.
        const int32_t L = info.lDocumentLine, R = info.lSearchRange;
        return bottom + R < L || L < top - R ? kShadowNone : kShadowDone;
    }

    void backgroundColour(unsigned char colour[3]) const {
        const int32_t d = std::max(1, rows(kBackgroundDistance));
        int64_t sum[3] = {};
        int64_t count = 0;
        for (int32_t x = 0; x < w; ++x) {
            if (S[x] < 0)
                continue;
            // Samples lie on the outer side of the shadow start, towards the page's edge. Columns
            // without a start, or whose sample row falls outside the image, don't count.
            const int32_t r = info.bFront ? S[x] - d : S[x] + d;
            if (r < 0 || r >= h)
                continue;
            const unsigned char* p = kdiLine(img, r, 0) + x * spp;
            for (int32_t c = 0; c < spp; ++c)
                sum[c] += p[c];
            ++count;
        }
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t from = spp == 1 ? 0 : c;
            // The mean is rounded up: 200 and 201 give 201. Without a single sample the colour is
            // white, and a grey image repeats its one mean in all three entries.
            colour[c] = count == 0 ? 255 : static_cast<unsigned char>((sum[from] + count - 1) / count);
        }
    }

    void paint(const unsigned char colour[3]) {
        const int32_t d = rows(kBackgroundDistance);
        const bool front = info.bFront;
        const int32_t dir = front ? 1 : -1;
        for (int32_t x = 0; x < w; ++x) {
            if (S[x] < 0 || E[x] < 0)
                continue;
            // Painting begins d rows outside the shadow start and copies from another d rows
            // further out, both held inside the image. At the top edge with S = 50 and d = 23,
            // start is 27 and source is 4, so shift is 23. With S = 20 both are 0, which leaves
            // nothing to copy from, and the mean colour is used.
            int32_t start, source;
            if (front) {
                start = S[x] - d < 1 ? 0 : S[x] - d;
                source = start - d < 1 ? 0 : start - d;
            } else {
                start = std::min(h - 1, S[x] + d);
                source = std::min(h - 1, start + d);
            }
            const int32_t shift = start - source; // rows read lie `shift` rows before
            auto put = [&](int32_t r, bool fill) {
                // Document rows can pass the image's last or first row by the margin, so rows
                // outside are dropped here.
                if (r < 0 || r >= h)
                    return;
                unsigned char* dst = kdiLine(img, r, 0) + x * spp;
                const int32_t from = r - shift;
                if (fill || shift == 0 || from < 0 || from >= h) {
                    std::memcpy(dst, colour, size_t(spp));
                    return;
                }
                // The copy reads rows of the image being painted. As r moves from the page's edge
                // inwards, a source row inside the shadow has already been replaced, so the
                // background strip repeats with period shift. Walking the other way would copy
                // shadow pixels.
                std::memcpy(dst, kdiLine(img, from, 0) + x * spp, size_t(spp));
            };
            // Shadow: from the painting start up to the shadow end.
            for (int32_t r = start; front ? r < E[x] : r > E[x]; r += dir)
                put(r, false);
            if (D[x] >= 0 && (front ? D[x] > E[x] : D[x] < E[x])) {
                // If the shadow end lies outside the painting start, the first loop wrote nothing,
                // and the rows from there to the document row get the flat colour instead of
                // copied rows.
                const bool endBeforeStart = front ? E[x] < start : E[x] > start;
                for (int32_t r = E[x]; front ? r <= D[x] : r >= D[x]; r += dir)
                    put(r, endBeforeStart);
            }
        }
    }

    int32_t run() {
        if (spp == 1)
            edges<1>();
        else
            edges<3>();
        // Must be taken before the median and the document correction, which can overwrite the
        // marks in D that copyEnd depends on.
        brightensFirst.resize(size_t(w));
        for (int32_t x = 0; x < w; ++x)
            brightensFirst[size_t(x)] = D[x] == kBrightensFirst;
        median();
        if (const int32_t r = correctShadowLine(); r != kShadowDone)
            return r;
        if (const int32_t r = correctDocumentLine(); r != kShadowDone)
            return r;
        if (const int32_t r = extendDocumentLine(); r != kShadowDone)
            return r;
        if (const int32_t r = checkShadowLine(); r != kShadowDone)
            return r;
        unsigned char colour[3];
        backgroundColour(colour);
        paint(colour);
        return kShadowDone;
    }
};

} // namespace

int32_t ExtendDocumentLine(REMOVE_SHADOW_PROCESS_INFO& info) {
    // The checks come before Shadow is built, because its constructor reads the image and
    // extendDocumentLine indexes the three lines by column up to the image width.
    if (info.image == nullptr || int64_t(info.plDocumentLine.size()) != info.image->lWidth ||
        info.plShadowEnd.size() != info.plDocumentLine.size() ||
        info.plShadowStart.size() != info.plDocumentLine.size())
        return kShadowInvalid;
    Shadow shadow(info);
    shadow.brightensFirst.assign(info.plDocumentLine.size(), false);
    return shadow.extendDocumentLine();
}

bool CanRemoveShadow(const tagKDIIMAGEINFO* image, const tagREMOVE_SHADOW_INFO* request) {
    if (image == nullptr || request == nullptr)
        return false;
    // At 300 rows per inch the margin is 5 rows, so a 1000-row image accepts expected edges from
    // row 5 to row 995. An image shorter than twice the margin accepts none.
    const int32_t m = distance(kEdgeMargin, orFallback(image->lYResolution));
    return request->lDocumentLine >= m && request->lDocumentLine <= image->lHeight - m;
}

void MedeianFilterCore(std::vector<int32_t>& line, int32_t k) {
    const int32_t n = int32_t(line.size()), window = 2 * k + 1;
    int32_t first = 0, last = n - 1;
    // Undecided entries at both ends are left out of the filtering, and a remaining stretch
    // shorter than one window is returned unchanged, as is a line of undecided entries alone.
    while (first < n && line[first] == kUndecided)
        ++first;
    while (last >= 0 && line[last] == kUndecided)
        --last;
    if (first > last || last - first + 1 < window || k <= 0)
        return;
    // Windows are read from a copy, so a median already written doesn't influence the next one.
    // Entries near the ends of the stretch have no full window and keep their values.
    const std::vector<int32_t> copy = line;
    std::vector<int32_t> w(static_cast<size_t>(window));
    for (int32_t s = first; s < last - window; ++s) {
        std::copy(copy.begin() + s, copy.begin() + s + window, w.begin());
        std::nth_element(w.begin(), w.begin() + k, w.end(), std::greater<int32_t>());
        line[s + k] = w[k];
    }
}

void DecideLine(std::vector<int32_t>& line, int32_t x0, int32_t step, bool right, bool left) {
    const int32_t n = int32_t(line.size());
    auto walk = [&](int32_t dir) {
        // Consecutive changes above step add up, and a smaller change resets the sum. With step 2
        // the line is cut once the sum passes 8: a single jump of 9 does it, and so do three
        // changes of 3 in a row, while 3, 3, 1 starts over. A negative entry cuts at once, and
        // everything further out becomes undecided.
        int32_t prev = line[x0], jumps = 0;
        bool cut = false;
        for (int32_t x = x0 + dir; x >= 0 && x < n; x += dir) {
            if (!cut) {
                const int32_t change = std::abs(line[x] - prev);
                jumps = change > step ? jumps + change : 0;
                cut = line[x] < 0 || jumps > 4 * step;
                if (!cut)
                    prev = line[x];
            }
            if (cut)
                line[x] = kUndecided;
        }
    };
    if (right)
        walk(1);
    if (left)
        walk(-1);
}

void CorrectLine(std::vector<int32_t>& line, const std::vector<int32_t>& reference, int32_t x0, int32_t step,
                 int32_t distance, bool right, bool left) {
    const int32_t n = int32_t(line.size());
    // Decided once at x0: the line lies either below or above the reference in the image, and the
    // distance limit works on that side. Only bridged entries are limited this way.
    const bool after = line[x0] > reference[x0];
    auto limit = [&](int32_t v, int32_t x) {
        return after ? std::min(v, reference[x] + distance) : std::max(v, reference[x] - distance);
    };
    auto walk = [&](int32_t dir) {
        bool cut = false;
        int32_t gapFrom = -1; // last column before an open gap
        bool inGap = false;
        int32_t prev = line[x0];
        for (int32_t x = x0 + dir; x >= 0 && x < n; x += dir) {
            // The first undecided or brightening entry ends the line in this direction; what lies
            // beyond it is discarded even if it holds rows.
            if (cut || line[x] == kUndecided || line[x] == kBrightensFirst) {
                cut = true;
                line[x] = kUndecided;
                continue;
            }
            if (line[x] == kTooLong) {
                if (!inGap) {
                    inGap = true;
                    gapFrom = x - dir;
                }
                continue;
            }
            if (inGap) {
                // Bridges the gap with a straight line: 100 at column 10 and 108 at column 14 give
                // 102, 104 and 106 between them. Walking left, both column differences are
                // negative, so the quotient keeps its sign. The entry that closes the gap is taken
                // as it is, without the step limit.
                const int32_t a = line[gapFrom], span = x - gapFrom;
                for (int32_t g = gapFrom + dir; g != x; g += dir)
                    line[g] = limit(a + int32_t(int64_t(line[x] - a) * (g - gapFrom) / span), g);
                inGap = false;
            } else if (std::abs(line[x] - prev) > step) {
                // A larger jump is turned into a ramp: after 100 with step 1, entries of 105
                // become 101, 102, 103 and so on until the line catches up.
                line[x] = line[x] > prev ? prev + step : prev - step;
            }
            prev = line[x];
        }
        // A gap that never closes has nothing to bridge to.
        if (inGap)
            for (int32_t g = gapFrom + dir; g >= 0 && g < n; g += dir)
                line[g] = kUndecided;
        auto usable = [&](int32_t x) { return x >= 0 && x < n && line[x] >= 0; };
        // Second pass against kinks: the middle of three entries is replaced by the mean of its
        // neighbours when it departs too far. With step 1, the rows 10, 11, 10 give |20 - 22| = 2,
        // so the middle becomes 10. It stops at the first negative entry.
        for (int32_t x = x0; usable(x) && usable(x + dir) && usable(x + 2 * dir);) {
            const int32_t a = line[x], m = line[x + dir], b = line[x + 2 * dir];
            if (std::abs(a + b - 2 * m) > step) {
                line[x + dir] = (a + b) / 2;
                x += 3 * dir;
            } else {
                x += dir;
            }
        }
    };
    if (right)
        walk(1);
    if (left)
        walk(-1);
}

} // namespace RemoveShadowSpace

namespace {

int32_t removeShadow(tagKDIIMAGEINFO* image, tagREMOVE_SHADOW_INFO* request) {
    using namespace RemoveShadowSpace;
    if (request == nullptr || request->ulSize < 4 || image == nullptr || !kdiHoldsPixels(*image) ||
        image->lBps != 8 || (image->lSpp != 1 && image->lSpp != 3) ||
        (image->lSpp == 3 && image->ulRGBOrder != 0))
        return kShadowInvalid;
    // An expected edge too close to the top or bottom isn't an error: the call reports success and
    // leaves the image as it is.
    if (!CanRemoveShadow(image, request))
        return kShadowDone;
    REMOVE_SHADOW_PROCESS_INFO info;
    try {
        // All columns start undecided, which the edge scan relies on to treat them as open and
        // without a shadow start.
        info.plDocumentLine.assign(size_t(image->lWidth), kUndecided);
        info.plShadowEnd.assign(size_t(image->lWidth), kUndecided);
        info.plShadowStart.assign(size_t(image->lWidth), kUndecided);
    } catch (const std::bad_alloc&) {
        return kShadowNoMemory;
    }
    const int32_t res = orFallback(image->lYResolution);
    auto orDefault = [](int32_t v, int32_t d) { return v > 0 ? v : d; };
    info.bFront = request->bFront != 0;
    info.image = image;
    info.lShadowWidth = distance(orDefault(request->lShadowWidth, kDefaultShadowWidth), res);
    info.lDocumentGap = distance(orDefault(request->lDocumentGap, kDefaultDocumentGap), res);
    // One row, plus one for each full 300 rows per inch: 1 at 200, 2 at 300, 3 at 600.
    info.lMargin = res / 300 + 1;
    info.lThreshold = orDefault(request->lThreshold, kDefaultThreshold);
    info.lDocumentLine = request->lDocumentLine;
    // The search range is the last member of the request, so it is read only when the stated size
    // covers it; a shorter request gets the default.
    const int32_t range = request->ulSize >= kRemoveShadowInfoSize ? request->lSearchRange : 0;
    info.lSearchRange = distance(orDefault(range, kDefaultSearchRange), res);
    const int32_t r = Shadow(info).run();
    // Finding no usable shadow is a normal outcome for the caller, so the internal code is
    // reported as success.
    return r == kShadowNone ? kShadowDone : r;
}

} // namespace

// Runs the work through answerCode; the second function maps the not-enough-memory code to
// kShadowNoMemory and any other code to kShadowInvalid.
int32_t RemoveShadow(tagKDIIMAGEINFO* image, tagREMOVE_SHADOW_INFO* request) {
    return Kdi::Rasto::answerCode(
        [&] { return removeShadow(image, request); },
        [](int code) { return code == kKdiNotEnoughMemory ? kShadowNoMemory : kShadowInvalid; });
}
