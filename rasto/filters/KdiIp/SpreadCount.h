// The distribution rule of the resolution conversions: n counts, one per
// source unit, that spread `total` destination units over the source.
#pragma once

#include <cstdint>

namespace Kdi::Rasto {

// Reduction (total < n): counts 0 or 1, a 1 closing a group of source units.
// Enlargement: the number of destination units made from each source unit.
// Both rules walk with 64-bit sums so large pages cannot overflow them.
template <class T> void fillSpreadCounts(T* count, int64_t total, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        count[i] = 0;
    if (n <= 0 || total <= 0)
        return;
    if (total == n) {
        for (int64_t i = 0; i < n; ++i)
            count[i] = 1;
    } else if (total < n) {
        int64_t s = 0, d = 0;
        for (int64_t i = 0; i < n; ++i) {
            s += total - 1;
            if (s - d >= n - total) {
                d += n - 1;
                count[i] = 1;
            }
        }
        if (n >= 2 * total)
            count[n - 1] = static_cast<T>(count[n - 1] + 1);
    } else {
        int64_t s = 0, d = 0, c = 0;
        for (int64_t i = 0; i < total && c < n; ++i) {
            count[c] = static_cast<T>(count[c] + 1);
            s += n - 1;
            if (s - d >= total - n) {
                d += total - 1;
                ++c;
            }
        }
    }
}

} // namespace Kdi::Rasto
