// Generated scans shared by the report programs: a reproducible value per
// page and purpose, and the belt and shadows of real scans varied by it.
#pragma once

#include "BeltScene.h"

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

} // namespace bench_belt
