#include "geometry/KdiIp/Img2_slant.h"

#include "geometry/KdiIp/slant_fnc.h"

#include <cstdint>

int32_t revise_median_ex(int32_t* values, int32_t count, int32_t window) {
    revise_median(values, count, window);
    return 0;
}

int32_t get_median_range(int32_t dpi) {
    const int32_t d = dpi * 10 / 254;
    return d <= 0 ? 3 : 2 * d + 1;
}

namespace {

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
    return {clamped((aa * h + bb * g) / s), clamped(i128(a) * b * (i128(h) - g) / s)};
}

int64_t cos_product(const Kdi::tagPOINT* p, const Kdi::tagPOINT* q, bool* negative) {
    using i128 = __int128;
    using u128 = unsigned __int128;
    const i128 dot = i128(p->x) * q->x + i128(p->y) * q->y;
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
    return static_cast<int64_t>(first * 1024 / qq);
}
