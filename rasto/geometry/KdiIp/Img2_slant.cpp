/*
 * Derives a page's slant from an edge profile and does the related geometry: line crossings, the
 * angle between two vectors and corner moves. outline_slant trims the profile to its entries,
 * takes the convex outline, picks the longer side of its extreme and sums the vectors there that
 * agree in slope. The crossings and the angle multiply in 128 bits, and crossings and moved
 * corners saturate to 32 bits.
 */
#include "geometry/KdiIp/Img2_slant.h"

#include "geometry/KdiIp/Img.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

int32_t revise_median_ex(int32_t* values, int32_t count, int32_t window) {
    revise_median(values, count, window);
    return 0;
}

// 300 dpi gives d = 3000 / 254 = 11 and a window of 23. Below 26 dpi d is 0, and 3 is used because
// a window of 1 would filter nothing.
int32_t get_median_range(int32_t dpi) {
    const int32_t d = dpi * 10 / 254;
    return d <= 0 ? 3 : 2 * d + 1;
}

namespace {

// A crossing coordinate can reach about 1.2 times the larger intercept, so even valid 32-bit
// inputs can give a result that needs saturating.
int32_t clamped(__int128 v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

} // namespace

// The engines feed intercepts that start at the extremes of the 32-bit range
// when a profile is empty, so the products are taken in 128 bits.
Kdi::tagPOINT cross_y_x(int32_t a, int32_t b, int32_t g, int32_t h) {
    using i128 = __int128;
    const i128 e = i128(a) * a + i128(b) * b;
    if (e == 0)
        return {0, 0};
    const i128 x = a * (i128(a) * h - i128(b) * g) / e;
    const i128 y = a * (i128(a) * g + i128(b) * h) / e;
    return {clamped(x), clamped(y)};
}

Kdi::tagPOINT SideEdge_cross_y_x(int32_t a, int32_t b, int32_t g, int32_t h) {
    using i128 = __int128;
    const i128 aa = i128(a) * a, bb = i128(b) * b;
    const i128 s = aa + bb;
    if (s == 0)
        return {0, 0};
    // This form divides by neither a nor b, so only the zero direction needs a guard: a = 3, b =
    // 4, g = 0, h = 25 gives s = 25, x = 9 and y = 12.
    return {clamped((aa * h + bb * g) / s), clamped(i128(a) * b * (i128(h) - g) / s)};
}

int64_t cos_product(const Kdi::tagPOINT* p, const Kdi::tagPOINT* q, bool* negative) {
    using i128 = __int128;
    using u128 = unsigned __int128;
    const i128 dot = i128(p->x) * q->x + i128(p->y) * q->y;
    // Set but never cleared here, so the caller has to start the flag at false.
    if (dot < 0 && negative != nullptr)
        *negative = true;
    const u128 pp = u128(i128(p->x) * p->x + i128(p->y) * p->y);
    const u128 qq = u128(i128(q->x) * q->x + i128(q->y) * q->y);
    if (pp == 0 || qq == 0)
        return 0;
    // dot^2 * 1024 overflows 64 bits from about 9700 pixels on; the first
    // quotient is split so that no product leaves 128 bits for any vector.
    const u128 magnitude = u128(dot < 0 ? -dot : dot);
    const u128 d2 = magnitude * magnitude;
    const u128 first = d2 / pp * 1024 + d2 % pp * 1024 / pp;
    // For p = (1, 0) and q = (1, 1), first is 1024 and the result 1024 * 1024 / 2 = 524288, half
    // of 2^20, as expected for 45 degrees.
    return static_cast<int64_t>(first * 1024 / qq);
}

bool outline_slant(const int32_t* values, int32_t from, int32_t to, bool upper, int32_t minLength,
                   Kdi::tagPOINT& slant) {
    // The outline starts and ends on columns with an entry.
    while (from < to && values[from] == -1)
        ++from;
    while (to > from && values[to] == -1)
        --to;
    if (from >= to)
        return false;
    std::vector<int32_t> outline;
    int32_t contact = 0;
    get_outline_ex(values, from, to, outline, contact, upper);
    std::vector<int32_t> parts[2];
    get_sep_xvec_ex(values, outline, parts, upper);
    const std::vector<int32_t>& a = parts[0];
    const std::vector<int32_t>& b = parts[1];
    const int32_t spanA = a.back() - a.front();
    const int32_t spanB = b.front() - b.back();
    // Part a runs to the extreme from the left and part b from the right; when their last values
    // are equal, the gap between them is a level stretch.
    const int32_t flat = values[a.back()] == values[b.back()] ? b.back() - a.back() : 0;
    if (spanA <= flat && spanB <= flat) {
        slant = {1, 0};
        return true;
    }
    const bool useB = !(spanA > spanB);
    std::vector<Kdi::tagPOINT> vecs;
    get_pvec(values, useB ? b : a, vecs);
    std::erase_if(vecs, CRemovePVec{minLength});
    if (vecs.empty())
        return false;
    if (vecs.size() > 1) {
        const Kdi::tagPOINT ref = *std::max_element(vecs.begin(), vecs.end(), CMaxLengthVec());
        const double s = double(ref.y) / double(ref.x);
        // The longest vector lies inside its own band, so at least one vector is left to sum.
        std::erase_if(vecs, CRemovePVec2{s + kSlopeBand, s - kSlopeBand});
    }
    const Kdi::tagPOINT sum = std::for_each(vecs.begin(), vecs.end(), CSumPVec()).sum;
    // The swap puts part a's sum into the form for a rising edge: (200, 10) becomes (10, 200), 10
    // lines over 200 columns.
    slant = useB ? sum : Kdi::tagPOINT{sum.y, sum.x};
    return true;
}

bool move_corners_inward(Kdi::tagPOINT corner[4], int64_t a, int64_t b, int64_t mm) {
    const int64_t o = static_cast<int64_t>(std::sqrt(float(a * a + b * b)));
    if (o == 0)
        return false;
    const int64_t p = mm * a / o, q = mm * b / o, np = (-mm * a) / o, nq = (-mm * b) / o;
    // With a = 4, b = 3 and mm = 10, o is 5, p is 8 and q is 6: corner[0] moves by (14, -2), right
    // and up, and corner[2] by (-14, 2).
    const int64_t moves[2][4][2] = {
        {{q + p, np + q}, {q + np, np + nq}, {nq + np, p + nq}, {nq + p, p + q}}, // b < a
        {{p + q, q + p}, {np + q, nq + p}, {np + nq, nq + p}, {p + nq, q + p}}};  // b >= a
    const auto& table = moves[b < a ? 0 : 1];
    for (int k = 0; k < 4; ++k)
        corner[k] = {clamped(__int128(corner[k].x) + table[k][0]),
                     clamped(__int128(corner[k].y) + table[k][1])};
    return true;
}
