// Functions the page-edge engines run on edge profiles: one line number per
// column, -1 where no edge was found. Line crossings, removal of short
// fragments, the convex outline of a profile and median filtering.
#pragma once

#include "frame/KdiRect.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// A profile's entry for a column without an edge.
inline constexpr int32_t kNoEdge = -1;

inline bool isEdge(int32_t v) {
    return v != kNoEdge;
}

// The engines work out positions in 64 bits and clamp them back.
inline int32_t narrowed(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

inline constexpr int64_t kMicrometresPerInch = 25400;

// v * num / den without overflow on the way.
inline int32_t scaled(int32_t v, int32_t num, int32_t den) {
    return narrowed(int64_t(v) * num / den);
}

// Crossing of the line through (0, u) with slope q / p and the line through
// (0, v) with slope -p / q, truncated; (0, u) when p or q is 0.
Kdi::tagPOINT cross(int32_t p, int32_t q, int32_t u, int32_t v);

// Sets to -1 every unbroken run of entries other than -1 that is at most
// limit entries long.
void filtering_edge_data(int32_t* values, uint32_t count, int32_t limit);

// Columns of the convex outline of values[first..last] on the side of the
// smallest line numbers (upper) or of the largest: first, the contact points
// in increasing column order, last. contact receives the point that splits
// the whole range and is left alone when there is none.
void get_outline_ex(const int32_t* values, int32_t first, int32_t last, std::vector<int32_t>& outline,
                    int32_t& contact, bool upper);
void get_outline(const int32_t* values, int32_t first, int32_t last, std::vector<int32_t>& outline,
                 int32_t& contact);

// Appends the contact points strictly between first and last, in column
// order, and answers how many there were; with top, contact receives the
// first split point.
int32_t EnumContactPoint(const int32_t* values, int32_t first, int32_t last, bool maxSide,
                         std::vector<int32_t>& outline, int32_t& contact, bool top);

// Column of values[first..last] farthest from the chord between the two ends,
// below it (smallest score) or above it (maxSide); first on ties and for a
// range of one column. Negative entries are not scored.
int32_t GetContactPoint(const int32_t* values, int32_t first, int32_t last, bool maxSide);

// Median filter in place; the ends are extended by copies of the first and
// last entry. An even window is taken as the next odd one. Answers 0, or
// count when count is below 1.
int32_t revise_median(int32_t* values, int32_t count, int32_t range);

// Median of the range entries centred on centre (range at most 2: the centre
// itself; null: 0).
int32_t get_median_value(const int32_t* centre, int32_t range);
