// Generated scans shared by the report programs: a reproducible value per
// page and purpose, and the belt and shadows of real scans varied by it.
#pragma once

#include "BeltScene.h"

#include <algorithm>
#include <cstdint>

namespace bench_belt {

// A reproducible value in [0, 1) per page and purpose.
inline double unit(uint32_t seed, uint32_t salt) {
    uint32_t z = seed * 0x9E3779B9u + salt * 0x85EBCA6Bu;
    z ^= z >> 16;
    z *= 0x7FEB352Du;
    z ^= z >> 15;
    z *= 0x846CA68Bu;
    z ^= z >> 16;
    return (z & 0xFFFFFF) / double(0x1000000);
}

// A belt and shadows as found on real scans, varied from page to page.
inline qxsim::BeltLook lookFor(uint32_t seed) {
    qxsim::BeltLook look;
    look.beltLevel = 235 + 10 * unit(seed, 1);
    look.paperAboveBelt = 5 + 10 * unit(seed, 2);
    look.beltNoise = 2 + unit(seed, 3);
    look.paperNoise = 1 + unit(seed, 4);
    look.leadShadowDepth = 150 + 40 * unit(seed, 5);
    look.leadShadowCoreMm = 0.15 + 0.15 * unit(seed, 6);
    look.leadShadowMm = 0.2 + 0.2 * unit(seed, 7);
    look.trailShadowDepth = 25 + 25 * unit(seed, 8);
    look.trailShadowMm = 0.15 + 0.15 * unit(seed, 9);
    look.seed = seed;
    return look;
}

// How deep the shadow along the sheet's leading edge is: the deep line of a
// lamp close to the belt, the faint one of many scanners (darkest line 165
// to 210 on the belt), a faint one along only part of the edge, or none.
enum class LeadShadow { Deep, Faint, Partial, None };

inline qxsim::BeltLook lookFor(uint32_t seed, LeadShadow shadow) {
    qxsim::BeltLook look = lookFor(seed);
    if (shadow == LeadShadow::Deep)
        return look;
    // A faint shadow is also a little wider and softer than a deep one.
    const double darkest = 165 + 45 * unit(seed, 12);
    look.leadShadowDepth = shadow == LeadShadow::None ? 0 : look.beltLevel - darkest;
    look.leadShadowCoreMm = 0.1 + 0.2 * unit(seed, 13);
    look.leadShadowMm = 0.3 + 0.3 * unit(seed, 14);
    look.beltStreaks = 1.5 + 1.5 * unit(seed, 15);
    look.paperAboveBelt = std::max(3.0, 248 + 4 * unit(seed, 18) - look.beltLevel);
    if (shadow == LeadShadow::None)
        look.trailShadowDepth = 0;
    if (shadow == LeadShadow::Partial) {
        const double from = 0.5 * unit(seed, 16);
        look.leadShadowFrom = from;
        look.leadShadowTo = from + 0.2 + 0.3 * unit(seed, 17);
    }
    return look;
}

} // namespace bench_belt
