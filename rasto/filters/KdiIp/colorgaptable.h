// Colour classes of the colour-gap correction: the class codes, the built-in
// judge and class tables, and the builder of the class table.
#pragma once

#include <cstdint>

inline constexpr uint32_t kGapParamSize = 56;
inline constexpr uint32_t kColorTableSize = 32768;
inline constexpr uint32_t kJudgeTableSize = 1024;

// A class code's bit for gray classes, and its level bits.
inline constexpr uint8_t kGrayClass = 16;
inline constexpr uint8_t kLevelBits = 12;
inline constexpr uint8_t kTrueColour = 31;

struct tagGAPPARAM {
    uint32_t dwGapParamSize;
    int32_t T[13]; // T1 .. T13, on the 0..255 scale
};
static_assert(sizeof(tagGAPPARAM) == kGapParamSize);

// 15-bit index of a pixel (first component in the high five bits).
inline uint32_t ColorToWord(uint8_t first, uint8_t second, uint8_t third) {
    return uint32_t(first >> 3) << 10 | uint32_t(second >> 3) << 5 | uint32_t(third >> 3);
}
// Colour word (first component in the low byte) of an index; false for 32768 and above.
bool WordToColor(uint32_t index, uint32_t& colour);

// 1 where a vertical step from the previous class (row) to the current one
// (column) borders a colour run.
const uint8_t* ColorGapBoolMap();
// Class table used when none can be built.
const uint8_t* ByteColorMap();

class CBuildDefColorGapMap {
public:
    virtual ~CBuildDefColorGapMap() = default;
    // A resolution of 0 or less leaves the builder unset.
    bool Init(int32_t resolution, const tagGAPPARAM* param);
    // False for a short or missing buffer or an unset builder.
    bool OutputTable(uint8_t* buffer, uint32_t length) const;
    uint8_t IsDoubtColor(uint32_t colour) const;

private:
    uint8_t IsMonoColor(int32_t r, int32_t g, int32_t b) const;
    uint8_t IsDoubtRed(int32_t r, int32_t g, int32_t b) const;
    uint8_t IsDoubtBlue(int32_t r, int32_t g, int32_t b) const;
    uint8_t IsDoubtGreen(int32_t r, int32_t g, int32_t b) const;
    int32_t t(int n) const { return m_GapParam.T[n - 1]; }

    tagGAPPARAM m_GapParam{};
    int32_t m_resolution = -1;
};
