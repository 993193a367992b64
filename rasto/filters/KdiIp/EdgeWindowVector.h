// The vector form of the 3 by 3 window's inner samples, written once over a
// set of vector operations; the SSE2 and the AVX2 unit each instantiate it
// with their own operations.
#pragma once

#include "filters/KdiIp/EdgeSimdSteps.h"

#include <cstdint>

namespace edge_vector {

// Ops: V (16-bit lanes), kBytes samples per step, and the operations below.
// Answers where the scalar loop has to go on.
template <class Ops>
inline int32_t innerRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                        const unsigned char* below, int32_t from, int32_t to, int32_t stride,
                        const EdgeSimdSteps& st) {
    using V = typename Ops::V;
    const V t1 = Ops::set1(st.threshold1);
    const V t2 = Ops::set1(st.threshold2);
    const V n1 = Ops::set1(st.numerator1);
    const V n2 = Ops::set1(st.numerator2);
    const V r1 = Ops::set1(static_cast<int16_t>((1 << st.shift1) - 1));
    const V r2 = Ops::set1(static_cast<int16_t>((1 << st.shift2) - 1));
    const V limit = Ops::set1(255);
    const V lowest = Ops::set1(-255);
    const V zero = Ops::set1(0);
    // i x n / 2^shift, truncated toward zero.
    const auto step = [&](V lap, V n, V round, int shift) {
        const V p = Ops::mullo(lap, n);
        return Ops::sra(Ops::add(p, Ops::andv(Ops::srai15(p), round)), shift);
    };
    const auto level = [&](V lap) {
        const V mag = Ops::max(lap, Ops::sub(zero, lap));
        const V m1 = Ops::cmpgt(mag, t1);
        const V m2 = Ops::cmpgt(mag, t2);
        const V v = Ops::orv(Ops::andv(m1, step(lap, n1, r1, st.shift1)),
                             Ops::andnot(m1, Ops::andv(m2, step(lap, n2, r2, st.shift2))));
        return Ops::min(Ops::max(v, lowest), limit);
    };
    const auto lap = [](V c, V l, V r, V a, V b) {
        return Ops::sub(Ops::slli2(c), Ops::add(Ops::add(l, r), Ops::add(a, b)));
    };
    int32_t j = from;
    for (; j + Ops::kBytes <= to; j += Ops::kBytes) {
        const auto c = Ops::load(cur + j);
        const auto l = Ops::load(cur + j - stride);
        const auto r = Ops::load(cur + j + stride);
        const auto a = Ops::load(above + j);
        const auto b = Ops::load(below + j);
        const V cLo = Ops::lo(c);
        const V cHi = Ops::hi(c);
        const V lo = Ops::add(cLo, level(lap(cLo, Ops::lo(l), Ops::lo(r), Ops::lo(a), Ops::lo(b))));
        const V hi = Ops::add(cHi, level(lap(cHi, Ops::hi(l), Ops::hi(r), Ops::hi(a), Ops::hi(b))));
        Ops::store(out + j, Ops::packus(lo, hi));
    }
    return j;
}

} // namespace edge_vector

// The AVX2 form (its unit is compiled for AVX2); callers check the processor first.
int32_t edgeInnerRowAvx2(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                         const unsigned char* below, int32_t from, int32_t to, int32_t stride,
                         const EdgeSimdSteps& steps);
