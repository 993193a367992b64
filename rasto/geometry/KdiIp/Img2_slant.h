// How the page-edge engines write a slant and pick the vectors between
// outline vertices, with their median filter and line crossings.
//
// A slant is a Kdi::tagPOINT (x, y), both normally 0 or more. With x >= y it
// stands for the direction (x, y): an edge falling by y lines over x columns;
// with x < y for the direction (y, -x): an edge rising by x lines over y
// columns. (1, 0) means no slant.
#pragma once

#include "frame/KdiRect.h"
#include "geometry/KdiIp/Img2_errors.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

// Upright rectangle of an engine result; lower is the larger line number.
struct tagEDGERECT {
    int32_t left;
    int32_t lower;
    int32_t right;
    int32_t upper;
};
static_assert(sizeof(tagEDGERECT) == 16);

// Upper and lower slants about 6 degrees apart or more are not trusted
// (|cross| * 1024 against |dot| * this).
inline constexpr int64_t kSlantsDisagree = 108;
// From 900 mm (in tenths of a millimetre) on a sheet is too long to trust its slant.
inline constexpr int32_t kTooLongTenthMm = 9000;
// Vectors between outline vertices within 0.1 of the reference slope (dy / dx).
inline constexpr double kSlopeBand = 0.1;

// The slant written as a direction (the turn described above).
inline Kdi::tagPOINT slant_direction(Kdi::tagPOINT s) {
    return s.x < s.y ? Kdi::tagPOINT{s.y, -s.x} : s;
}

// The slant of a direction whose columns are multiplied by xn / xd and lines
// by yn / yd: a rising slant carries its line step in x and its column step
// in y.
inline Kdi::tagPOINT scale_slant(Kdi::tagPOINT s, int64_t xn, int64_t xd, int64_t yn, int64_t yd) {
    const bool rising = s.x < s.y;
    const int64_t cols = rising ? s.y : s.x, lines = rising ? s.x : s.y;
    const int32_t c = static_cast<int32_t>(cols * xn / xd), l = static_cast<int32_t>(lines * yn / yd);
    return rising ? Kdi::tagPOINT{l, c} : Kdi::tagPOINT{c, l};
}

// Median filter in place; an even window is taken as the next odd one.
int32_t revise_median_ex(int32_t* values, int32_t count, int32_t window);
// Odd median window of 1 mm either side at a resolution (3 below 1 mm a pixel).
int32_t get_median_range(int32_t dpi);

// Crossing of the line a*y - b*x = a*g (direction (a, b) through (0, g)) with
// its perpendicular a*x + b*y = a*h; (0, 0) for a zero direction.
Kdi::tagPOINT cross_y_x(int32_t a, int32_t b, int32_t g, int32_t h);
// Crossing of x - (a/b)*y = g and x + (b/a)*y = h; (0, 0) for a zero direction.
Kdi::tagPOINT SideEdge_cross_y_x(int32_t a, int32_t b, int32_t g, int32_t h);

// Every edge profile of an engine: width entries of -1. 0, or 0x80000002
// when memory is short or the width is not positive.
template <size_t N> int32_t reset_profiles(std::array<std::vector<int32_t>, N>& profiles, int32_t width) {
    if (width <= 0)
        return kImg2NoMemory;
    try {
        for (auto& p : profiles)
            p.assign(size_t(width), -1);
    } catch (const std::bad_alloc&) {
        return kImg2NoMemory;
    }
    return 0;
}

// The six words from reserved to rightMargin that the engines' result steps
// take from the caller's option or record.
template <class To, class From> void copy_result_words(To& to, const From& from) {
    to.reserved = from.reserved;
    to.paperLength = from.paperLength;
    to.lengthMargin = from.lengthMargin;
    to.topMargin = from.topMargin;
    to.leftMargin = from.leftMargin;
    to.rightMargin = from.rightMargin;
}

// Corners in the engines' order (lower-left, lower-right, upper-right,
// upper-left) that do not cross for the slant they were found with.
inline bool corners_in_order(const Kdi::tagPOINT c[4], Kdi::tagPOINT slant) {
    if (slant.x >= slant.y)
        return c[0].y >= c[3].y && c[1].y >= c[2].y && c[2].x >= c[3].x && c[1].x >= c[0].x;
    return c[1].y >= c[0].y && c[2].y >= c[3].y && c[3].x >= c[0].x && c[2].x >= c[1].x;
}

// Moves the corners (engine order) mm pixels inwards along the direction
// (a, b) and its normal, each term divided by the direction's length on its
// own; false, nothing moved, when that length is 0.
bool move_corners_inward(Kdi::tagPOINT corner[4], int64_t a, int64_t b, int64_t mm);

// Slant of the edge profile values over the columns from..to: the convex
// outline on its upper (smallest lines) or lower side is split at its extreme
// and the longer part's vectors of at least minLength, within 0.1 of the
// longest one's slope, are summed. A flat stretch at least as long as both
// parts gives (1, 0). False when fewer than two columns hold an entry or no
// vector is left.
bool outline_slant(const int32_t* values, int32_t from, int32_t to, bool upper, int32_t minLength,
                   Kdi::tagPOINT& slant);

// Squared cosine of the angle between p and q times 2^20 (parallel 2^20,
// perpendicular 0); sets *negative when they point apart. 0 for a zero vector.
int64_t cos_product(const Kdi::tagPOINT* p, const Kdi::tagPOINT* q, bool* negative);

// Orderings and predicates for the vectors between outline vertices (dx, dy).
struct CMaxLengthVec {
    bool operator()(Kdi::tagPOINT a, Kdi::tagPOINT b) const {
        return int64_t(a.x) * a.x + int64_t(a.y) * a.y < int64_t(b.x) * b.x + int64_t(b.y) * b.y;
    }
};
struct CMaxLengthVec2 {
    bool operator()(Kdi::tagPOINT a, Kdi::tagPOINT b) const {
        const int32_t ax = std::abs(a.x), bx = std::abs(b.x);
        return ax != bx ? ax < bx : std::abs(a.y) < std::abs(b.y);
    }
};
struct CRemovePVec {
    int32_t minimum;
    bool operator()(Kdi::tagPOINT v) const {
        return float(minimum) > std::sqrt(float(v.x) * float(v.x) + float(v.y) * float(v.y));
    }
};
struct CRemovePVec2 {
    double upper, lower;
    bool operator()(Kdi::tagPOINT v) const {
        const double slope = double(v.y) / double(v.x);
        return slope > upper || slope < lower;
    }
};
struct CSumPVec {
    Kdi::tagPOINT sum{0, 0};
    void operator()(Kdi::tagPOINT v) {
        sum.x += v.x;
        sum.y += v.y;
    }
};
// Ordering in which negative entries count as 500000, so that -1 never wins a
// search for the smallest entry.
struct CMinEx {
    static constexpr int32_t kMissing = 500000;
    static int32_t key(int32_t v) { return v < 0 ? kMissing : v; }
    bool operator()(int32_t a, int32_t b) const { return key(a) < key(b); }
};
