/*
 * Turns a skip level, a depth and a resolution into the number of edges a page may have and still
 * pass as blank. The depth picks one of three tables, the resolution picks a curve in it, and the
 * level is interpolated between the two nearest points of that curve. There is no state, so calls
 * may come in any order.
 */
#include "analysis/BlankSkipThresh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kdi::Rasto::BlankSkipThresh {
namespace {

// The skip levels at which each curve is given.
constexpr int32_t kLevels[5] = {0, 10, 20, 50, 100};

struct Curve {
    int32_t resolution; // 0: any other resolution, given at 600 dpi and scaled
    int32_t at[5];      // threshold at each of kLevels
};
using CurveTable = Curve[5];

// Measured on blank and nearly blank sheets of the scanner: more edges are
// allowed the higher the skip level and the resolution.
constexpr CurveTable kBin = {{150, {0, 676, 1356, 3686, 100000}},
                             {200, {0, 915, 1862, 5025, 150000}},
                             {300, {0, 1484, 2922, 7823, 220000}},
                             {400, {0, 2026, 3951, 10541, 300000}},
                             {0, {0, 3270, 6187, 16108, 470000}}};
constexpr CurveTable kGray = {{150, {0, 367, 647, 1834, 38000}},
                              {200, {0, 571, 1011, 2880, 75000}},
                              {300, {0, 1127, 2083, 5597, 100000}},
                              {400, {0, 1879, 3150, 8566, 160000}},
                              {0, {0, 3491, 6281, 15525, 400000}}};
constexpr CurveTable kColor = {{150, {0, 357, 659, 1768, 37000}},
                               {200, {0, 557, 1034, 2869, 75000}},
                               {300, {0, 1118, 2069, 5599, 100000}},
                               {400, {0, 1737, 3231, 8484, 160000}},
                               {0, {0, 3623, 6438, 15650, 400000}}};
constexpr int32_t kScaledResolution = 600;

int32_t saturate(double v) {
    // The clamp lets NaN through unchanged, and casting NaN or an out-of-range double to int32_t
    // is undefined, so both are dealt with before the cast.
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(
        std::clamp<double>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Gray at level 15 and 240 dpi has no row of its own, so the last row is used: the line from (10,
// 3491) to (20, 6281) gives 4886 at 15, and 4886 * 240 / 600 gives 1954.
int32_t thresh(const CurveTable& table, int32_t level, int32_t resolution) {
    // Level bands (0, 10], (10, 20], (20, 50], (50, ...); values outside 0
    // to 100 extend the first or the last segment.
    const int band = level <= 10 ? 0 : level <= 20 ? 1 : level <= 50 ? 2 : 3;
    // The last row is the fallback and must stay last. A request for 600 dpi lands here too and is
    // scaled by 1; a resolution of 0 scales to 0.
    const Curve* curve = &table[4];
    for (const Curve& c : table)
        if (c.resolution == resolution) {
            curve = &c;
            break;
        }
    const int32_t t =
        GetThreshFrom2Point(kLevels[band], curve->at[band], kLevels[band + 1], curve->at[band + 1], level);
    if (curve->resolution != 0)
        return t;
    return saturate(double(int64_t(t) * resolution / kScaledResolution));
}

} // namespace

int32_t GetThreshFrom2Point(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x) {
    // A vertical line has no slope; answering y1 avoids the division by zero below.
    if (x1 == x2)
        return y1;
    // The products are formed in 64 bits because a threshold times a coordinate can exceed 32
    // bits.
    const double offset = double(int64_t(y1) * x2 - int64_t(x1) * y2) / double(x2 - x1);
    const double slope = double(int64_t(y1) - y2) / double(int64_t(x1) - x2);
    return saturate(offset + slope * x);
}

int32_t GetThreshBin(int32_t level, int32_t resolution) {
    return thresh(kBin, level, resolution);
}

int32_t GetThreshGray(int32_t level, int32_t resolution) {
    return thresh(kGray, level, resolution);
}

int32_t GetThreshColor(int32_t level, int32_t resolution) {
    return thresh(kColor, level, resolution);
}

int32_t GetThresh(int32_t level, int32_t depth, int32_t resolution) {
    switch (depth) {
    case 1:
        return GetThreshBin(level, resolution);
    case 8:
        return GetThreshGray(level, resolution);
    case 24:
        return GetThreshColor(level, resolution);
    default:
        return 0;
    }
}

} // namespace Kdi::Rasto::BlankSkipThresh
