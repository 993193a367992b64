/*
 * Sorts every colour of a 15-bit index into a class code and says which changes of class from one
 * line to the next count towards a colour run. The builder takes its thresholds from the caller or
 * from the set for the resolution; OutputTable then expands each index to a colour, and
 * IsDoubtColor sends it to the gray, red, blue or green rule. Init must succeed before
 * OutputTable. The judge table is laid out at compile time, the fallback class table once on first
 * use.
 */
#include "filters/KdiIp/colorgaptable.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

// Init takes the first row whose limit is not below the resolution, so the rows must stay in
// rising order: 200 takes the second and 201 the third. The INT32_MAX row guarantees a match.
struct DefaultSet {
    int32_t upTo; // highest resolution of the row
    std::array<int32_t, 13> T;
};

// Default thresholds by the source's y resolution.
constexpr DefaultSet kDefaultSets[] = {
    {150, {104, 144, 152, 88, 64, 144, 152, 80, 56, 144, 160, 64, 96}},
    {200, {96, 136, 144, 88, 64, 136, 144, 80, 56, 144, 160, 64, 96}},
    {300, {84, 116, 116, 88, 64, 100, 116, 80, 56, 128, 160, 72, 92}},
    {400, {84, 116, 116, 88, 64, 100, 108, 80, 48, 128, 160, 72, 92}},
    {INT32_MAX, {80, 102, 102, 96, 64, 96, 96, 88, 40, 160, 128, 72, 80}},
};

// Thresholds of the fallback class table: between the 200 and 300 dpi sets,
// so the table is usable at any resolution.
constexpr std::array<int32_t, 13> kFallbackSet = {90, 126, 130, 88, 64, 118, 130, 80, 56, 136, 160, 68, 94};

// A run of class codes; the default run is empty.
struct Range {
    uint8_t from = 1, to = 0;
};

// Current classes judged 1, per previous class.
constexpr std::array<std::array<Range, 6>, 32> kJudgeRows = {{
    {{{1, 3}, {5, 7}, {9, 11}, {16, 19}, {24, 27}}},
    {{{0, 0}, {2, 4}, {6, 15}, {24, 27}}},
    {{{16, 19}}},
    {{{16, 19}}},
    {{{1, 3}, {5, 5}, {7, 7}, {9, 13}, {16, 19}, {25, 27}}},
    {{{0, 0}, {2, 4}, {6, 8}, {11, 16}, {24, 27}}},
    {{{0, 1}, {5, 5}, {9, 9}, {12, 13}, {16, 19}}},
    {{{0, 1}, {4, 5}, {9, 9}, {12, 13}, {16, 19}}},
    {{{0, 2}, {5, 6}, {12, 13}, {16, 23}}},
    {{{0, 0}, {2, 4}, {6, 8}, {12, 13}, {16, 16}, {20, 27}}},
    {{{0, 1}, {4, 5}, {9, 9}, {12, 13}, {16, 19}}},
    {{{0, 1}, {4, 5}, {9, 9}, {12, 13}, {16, 16}}},
    {{{2, 4}, {6, 11}, {16, 16}, {24, 27}}},
    {{{2, 4}, {6, 11}, {16, 16}, {24, 27}}},
    {{{0, 1}, {4, 4}, {12, 13}}},
    {{{0, 1}, {4, 4}, {12, 13}}},
    {{{1, 1}, {5, 7}, {9, 11}}},
    {{{1, 1}, {4, 11}}},
    {{{1, 1}, {5, 7}, {9, 11}}},
    {{{1, 1}, {5, 7}, {9, 11}}},
    {{{8, 9}}},
    {{{8, 9}}},
    {{{8, 9}}},
    {{{8, 9}}},
    {{{0, 1}, {4, 5}, {8, 8}, {12, 13}}},
    {{{0, 0}, {4, 4}, {8, 8}, {12, 13}}},
    {{{0, 0}, {4, 4}, {8, 8}, {12, 13}}},
    {{{0, 1}, {4, 5}, {8, 8}, {12, 13}}},
    {{{1, 1}, {5, 7}, {9, 11}}},
    {{{1, 1}, {5, 7}, {9, 11}}},
    {{{1, 1}, {5, 7}, {9, 11}}},
    {{}},
}};

// Each previous class owns 32 entries, so the step from class 2 to class 17 sits at 2 * 32 + 17 =
// 81 and is 1. Row 31 has no runs, which leaves every step out of true colour at 0.
constexpr std::array<uint8_t, kJudgeTableSize> buildJudge() {
    std::array<uint8_t, kJudgeTableSize> t{};
    for (int prev = 0; prev < 32; ++prev)
        for (const Range& r : kJudgeRows[prev])
            for (int c = r.from; c <= r.to; ++c)
                t[prev * 32 + c] = 1;
    return t;
}

constexpr std::array<uint8_t, kJudgeTableSize> kJudge = buildJudge();

bool spreadAtMost(int32_t mx, int32_t mn, int32_t limit) {
    return mx - mn <= limit;
}

} // namespace

const uint8_t* ColorGapBoolMap() {
    return kJudge.data();
}

const uint8_t* ByteColorMap() {
    static const std::array<uint8_t, kColorTableSize> table = [] {
        std::array<uint8_t, kColorTableSize> t{};
        tagGAPPARAM p{kGapParamSize, {}};
        std::copy(kFallbackSet.begin(), kFallbackSet.end(), p.T);
        CBuildDefColorGapMap builder;
        // The parameter block decides the thresholds here; the resolution of 1 only has to be
        // positive to mark the builder as set.
        builder.Init(1, &p);
        builder.OutputTable(t.data(), kColorTableSize);
        return t;
    }();
    return table.data();
}

bool WordToColor(uint32_t index, uint32_t& colour) {
    if (index >= kColorTableSize)
        return false;
    // The three bits dropped by ColorToWord come back as 0, so components are multiples of 8 up to
    // 248.
    const uint32_t first = (index >> 10) & 31, second = (index >> 5) & 31, third = index & 31;
    colour = first * 8 | (second * 8) << 8 | (third * 8) << 16;
    return true;
}

bool CBuildDefColorGapMap::Init(int32_t resolution, const tagGAPPARAM* param) {
    if (resolution <= 0)
        return false;
    if (param != nullptr && param->dwGapParamSize == kGapParamSize) {
        m_GapParam = *param;
    } else {
        const DefaultSet* row = std::find_if(std::begin(kDefaultSets), std::end(kDefaultSets),
                                             [&](const DefaultSet& d) { return resolution <= d.upTo; });
        m_GapParam.dwGapParamSize = kGapParamSize;
        std::copy(row->T.begin(), row->T.end(), m_GapParam.T);
    }
    m_resolution = resolution;
    return true;
}

bool CBuildDefColorGapMap::OutputTable(uint8_t* buffer, uint32_t length) const {
    if (buffer == nullptr || length < kColorTableSize || m_resolution < 0)
        return false;
    for (uint32_t i = 0; i < kColorTableSize; ++i) {
        uint32_t colour = 0;
        WordToColor(i, colour);
        buffer[i] = IsDoubtColor(colour);
    }
    return true;
}

uint8_t CBuildDefColorGapMap::IsDoubtColor(uint32_t colour) const {
    const int32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Dark colours may spread more and still be gray. With the 300 dpi set a maximum below 56 may
    // spread by 24, one of exactly 56 by 16, and a minimum of 120 or more by 16; other colours get
    // 8 until the minimum reaches 128.
    const bool gray = (mx < t(9) && spreadAtMost(mx, mn, 24)) || (mx == t(9) && spreadAtMost(mx, mn, 16)) ||
                      (mn >= t(10) - 8 && spreadAtMost(mx, mn, 16)) ||
                      (mn >= t(10) && std::min(mx, t(11)) - mn <= 32) || mn >= t(11) ||
                      spreadAtMost(mx, mn, 8);
    if (gray)
        return IsMonoColor(r, g, b);
    // Ties go to blue first and red takes what is left, so equal red and green above blue is
    // judged as red.
    if (b == mx)
        return IsDoubtBlue(r, g, b);
    if (g > r)
        return IsDoubtGreen(r, g, b);
    return IsDoubtRed(r, g, b);
}

uint8_t CBuildDefColorGapMap::IsMonoColor(int32_t r, int32_t g, int32_t b) const {
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // With the 300 dpi set (128, 128, 128) is above 56 + 16 but not above 128, so level 1; its
    // components are equal, so hue 3, and the code is 16 + 4 + 3 = 23.
    const int32_t level = mx <= t(9) + 16 ? 0 : mx > t(10) ? 2 : 1;
    const int32_t hue = mx < mn + 3 ? 3 : r == mx ? 0 : b == mx ? 1 : 2;
    return static_cast<uint8_t>(kGrayClass + 4 * level + hue);
}

uint8_t CBuildDefColorGapMap::IsDoubtRed(int32_t r, int32_t g, int32_t b) const {
    if (b > g && b > t(12)) {
        if (g > t(12) || r - g > t(6))
            return kTrueColour;
        return b - g <= t(3) ? 12 : kTrueColour;
    }
    if (g <= t(12) && r <= t(4) && r - g <= t(1))
        return 0;
    if (g - b > t(3) && r - g > t(2))
        return kTrueColour;
    if (b < t(13))
        return 4;
    return g - b <= t(3) ? 8 : kTrueColour;
}

uint8_t CBuildDefColorGapMap::IsDoubtBlue(int32_t r, int32_t g, int32_t b) const {
    if (r > g && r > t(12)) {
        if (g > t(12) || r - g > t(6))
            return kTrueColour;
        return b - g <= t(7) ? 13 : kTrueColour;
    }
    // The limit on blue is exclusive, unlike the one on red: with the 300 dpi set (32, 32, 72) is
    // class 1, while (32, 32, 80) goes on to class 5.
    if (g <= t(12) && b < t(8) && b - g <= t(5))
        return 1;
    if (g - r > t(6) && b - g > t(7))
        return kTrueColour;
    if (r < t(13))
        return 5;
    return g - r <= t(6) ? 9 : kTrueColour;
}

uint8_t CBuildDefColorGapMap::IsDoubtGreen(int32_t r, int32_t g, int32_t b) const {
    const int32_t mn = std::min({r, g, b});
    // The lowest component picks the family, 2 or 3, and brighter colours add to it: with the 300
    // dpi set (40, 80, 48) is above 72 but within the limits 80 and 56, which gives 2 + 4 = 6.
    const uint8_t base = r == mn ? 2 : 3;
    if (g <= t(12))
        return base;
    if (g <= t(8) && g - std::max(r, b) <= t(9))
        return base + 4;
    if (g - r <= t(2) && g - b <= t(3) && mn < t(10))
        return base + 8;
    return mn < t(10) ? kTrueColour : base + 12;
}
