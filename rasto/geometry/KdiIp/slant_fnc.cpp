/*
 * Works on edge profiles in place or by reading them: it clears short runs, smooths by a median
 * and finds the columns of a convex outline. For the outline, get_outline_ex puts the two end
 * columns around what EnumContactPoint finds, and that splits the range at the column
 * GetContactPoint picks until no split is left. The outline functions append to a vector they do
 * not clear.
 */
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// A cast of a double outside the int32_t range is undefined, hence the clamp; NaN would pass
// through it and becomes 0.
int32_t truncated(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

// Windows this long are refused rather than copied: no profile comes near.
constexpr int64_t kMaxMedianWindow = int64_t(1) << 24;

} // namespace

Kdi::tagPOINT cross(int32_t p, int32_t q, int32_t u, int32_t v) {
    if (p == 0 || q == 0)
        return {0, u};
    const double e = double(q) / double(p);
    // Equating u + e * x with v - x / e gives this x. For p = 4, q = 2, u = 0, v = 10: e is 0.5, x
    // is 4 and y is 2.
    const double x = (double(v) - double(u)) / (e + 1.0 / e);
    return {truncated(x), truncated(double(u) + e * x)};
}

void filtering_edge_data(int32_t* values, uint32_t count, int32_t limit) {
    uint32_t start = 0;
    // Runs one past the end so that a run touching the last entry is closed too. With limit 2, {5,
    // 6, -1, 7, 8, 9} loses only 5 and 6.
    for (uint32_t i = 0; i <= count; ++i) {
        if (i < count && values[i] != -1)
            continue;
        if (i > start && int64_t(i - start) <= limit)
            std::fill(values + start, values + i, -1);
        start = i + 1;
    }
}

void get_outline_ex(const int32_t* values, int32_t first, int32_t last, std::vector<int32_t>& outline,
                    int32_t& contact, bool upper) {
    outline.push_back(first);
    EnumContactPoint(values, first, last, !upper, outline, contact, true);
    outline.push_back(last);
}

void get_outline(const int32_t* values, int32_t first, int32_t last, std::vector<int32_t>& outline,
                 int32_t& contact) {
    get_outline_ex(values, first, last, outline, contact, true);
}

int32_t EnumContactPoint(const int32_t* values, int32_t first, int32_t last, bool maxSide,
                         std::vector<int32_t>& outline, int32_t& contact, bool top) {
    // In-order walk of the split tree without recursion: on a smooth profile
    // every split can peel off a single column, so the depth would follow the
    // page width.
    struct Step {
        int32_t first, last;
        bool emit; // output first; otherwise split [first, last]
    };
    std::vector<Step> pending{{first, last, false}};
    int32_t found = 0;
    bool outer = true;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.emit) {
            outline.push_back(step.first);
            ++found;
            continue;
        }
        const bool whole = outer;
        outer = false;
        if (step.first == step.last)
            continue;
        const int32_t k = GetContactPoint(values, step.first, step.last, maxSide);
        if (k == step.first || k == step.last)
            continue;
        if (whole && top)
            contact = k;
        // The last push is popped first, so the right part goes in before k and the left part to
        // keep column order. Both parts are shorter than the range, so the walk ends.
        pending.push_back({k, step.last, false});
        pending.push_back({k, k, true});
        pending.push_back({step.first, k, false});
    }
    return found;
}

int32_t GetContactPoint(const int32_t* values, int32_t first, int32_t last, bool maxSide) {
    if (first == last)
        return first;
    const int64_t s = int64_t(values[last]) - values[first];
    const int64_t n = int64_t(last) - first;
    // Height over a line with the chord's slope: {0, 5, 4} scores 0, 3 and 0, so maxSide picks
    // column 1.
    const auto score = [&](int32_t i) { return int64_t(values[i]) - (int64_t(i) * s) / n; };
    int32_t best = first;
    int64_t bestScore = score(first);
    for (int32_t i = first; i <= last; ++i) {
        if (values[i] < 0)
            continue;
        const int64_t w = score(i);
        if (maxSide ? w > bestScore : w < bestScore) {
            best = i;
            bestScore = w;
        }
    }
    return best;
}

int32_t revise_median(int32_t* values, int32_t count, int32_t range) {
    if (count < 1)
        return count;
    int64_t window = std::max<int64_t>(range, 1);
    if (window % 2 == 0)
        ++window;
    if (window == 1 || window > kMaxMedianWindow)
        return 0;
    const int64_t half = window / 2;
    std::vector<int32_t> work, buffer;
    try {
        work.reserve(static_cast<size_t>(count + 2 * half));
        buffer.resize(static_cast<size_t>(window));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Windows are read from this padded copy, so medians already written do not feed later ones.
    // With a window of 3, {3, 9, 4} is padded to {3, 3, 9, 4, 4} and becomes {3, 4, 4}.
    work.insert(work.end(), static_cast<size_t>(half), values[0]);
    work.insert(work.end(), values, values + count);
    work.insert(work.end(), static_cast<size_t>(half), values[count - 1]);
    for (int32_t i = 0; i < count; ++i) {
        std::copy_n(work.begin() + i, window, buffer.begin());
        std::nth_element(buffer.begin(), buffer.begin() + half, buffer.end());
        values[i] = buffer[static_cast<size_t>(half)];
    }
    return 0;
}

int32_t get_median_value(const int32_t* centre, int32_t range) {
    if (centre == nullptr)
        return 0;
    if (range <= 2)
        return *centre;
    std::vector<int32_t> copy;
    try {
        // The caller must own these entries; a range of 4 reads two before centre and one after.
        copy.assign(centre - range / 2, centre - range / 2 + range);
    } catch (const std::bad_alloc&) {
        return *centre;
    }
    std::sort(copy.begin(), copy.end());
    return copy[static_cast<size_t>(range / 2)];
}
