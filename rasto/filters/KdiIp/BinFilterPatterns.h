// 3 by 3 neighbourhood patterns of the bilevel filters. Index bits: 8 upper
// left, 7 up, 6 upper right, 5 left, 4 the pixel, 3 right, 2 lower left,
// 1 down, 0 lower right.
#pragma once

#include <array>
#include <cstdint>

namespace bin_patterns {

// Fixed groups of the pattern filter, by mode bit.
inline constexpr uint16_t kGroup0x1[4] = {488, 203, 47, 422};    // fill one-pixel notches
inline constexpr uint16_t kGroup0x2[4] = {23, 308, 464, 89};     // remove one-pixel bumps
inline constexpr uint16_t kGroup0x4[1] = {495};                  // fill a one-pixel hole
inline constexpr uint16_t kGroup0x8[1] = {16};                   // remove an isolated pixel
inline constexpr uint16_t kGroup0x100[4] = {443, 254, 471, 381}; // open one-pixel joins
inline constexpr uint16_t kGroup0x200[4] = {68, 257, 40, 130};   // bridge one-pixel gaps

// Graded sets: level 6 is every index with the pixel set but 511; each lower
// level leaves out the indices listed for it.
inline constexpr uint16_t kLevel5Removed[] = {191, 251, 254, 255, 443, 446, 447, 506, 507, 510};
inline constexpr uint16_t kLevel4Removed[] = {127, 223, 247, 253, 319, 379, 382, 383, 415, 439,
                                              445, 475, 478, 479, 499, 502, 503, 505, 508, 509};
inline constexpr uint16_t kLevel3Removed[] = {381, 477, 501};
inline constexpr uint16_t kLevel2Removed[] = {
    59,  61,  62,  63,  121, 122, 123, 124, 125, 126, 155, 157, 158, 159, 183, 187, 189, 190, 217, 218, 219,
    220, 221, 222, 243, 245, 246, 249, 250, 252, 315, 317, 318, 377, 378, 380, 411, 413, 414, 473, 474, 476};
inline constexpr uint16_t kLevel1Removed[] = {
    23,  27,  29,  30,  31,  55,  83,  85,  86,  87,  89,  90,  91,  92,  93,  94,  95,  115,
    117, 118, 119, 151, 211, 213, 214, 215, 279, 283, 285, 286, 287, 311, 339, 341, 342, 343,
    345, 346, 347, 348, 349, 350, 351, 371, 373, 374, 375, 407, 467, 469, 470, 471};

using PatternSet = std::array<bool, 512>;

constexpr PatternSet level6() {
    PatternSet set{};
    for (int p = 0; p < 512; ++p)
        set[p] = (p & 0x10) != 0 && p != 511;
    return set;
}

template <std::size_t N> constexpr PatternSet without(PatternSet set, const uint16_t (&removed)[N]) {
    for (uint16_t p : removed)
        set[p] = false;
    return set;
}

inline constexpr PatternSet CONDITION_Level6 = level6();
inline constexpr PatternSet CONDITION_Level5 = without(CONDITION_Level6, kLevel5Removed);
inline constexpr PatternSet CONDITION_Level4 = without(CONDITION_Level5, kLevel4Removed);
inline constexpr PatternSet CONDITION_Level3 = without(CONDITION_Level4, kLevel3Removed);
inline constexpr PatternSet CONDITION_Level2 = without(CONDITION_Level3, kLevel2Removed);
inline constexpr PatternSet CONDITION_Level1 = without(CONDITION_Level2, kLevel1Removed);

inline constexpr const PatternSet* kGradedLevels[6] = {&CONDITION_Level1, &CONDITION_Level2,
                                                       &CONDITION_Level3, &CONDITION_Level4,
                                                       &CONDITION_Level5, &CONDITION_Level6};

} // namespace bin_patterns

// Bits of a line's last byte the graded filter may change, by width mod 8;
// the line's last pixel never changes.
inline constexpr uint8_t bMask_BinFilter2[8] = {254, 0, 128, 192, 224, 240, 248, 252};
