// Calibration state machine of the scanner: after each short calibration
// scan it measures the front and back lines and writes the next offsets,
// gains, LED currents and scan identifiers into the caller's record.
#pragma once

#include "frame/Img.h"
#include "pipeline/AdjustInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Kdi::Rasto::QXT72 {

// Per side (front, back) and channel (red, green, blue): the LED current in
// use and the channel's largest and smallest sample. In the result record the
// same places hold the decided current and the target level.
struct tagLIGHTRESPONSELEVEL {
    struct Channel {
        int32_t current;
        int32_t max;
        int32_t min;
    };
    Channel side[2][3];
};
static_assert(sizeof(tagLIGHTRESPONSELEVEL) == 72);

// Gain in dB of gain registers 0 to 15.
inline constexpr std::array<double, 16> KOPRA_GAIN_DB = {0.0,  0.78, 1.49, 2.36, 3.15, 4.05, 4.86,  5.6,
                                                         6.42, 7.16, 7.96, 8.79, 9.63, 10.4, 11.19, 11.97};
// Target level by mode flag.
inline constexpr std::array<int32_t, 8> LIGHT_ADJUST_GAIN_ADJ_TARGET_LIST = {192, 0, 0, 0, 0, 0, 0, 0};

double ConvertdB2Step(double dB);
// Current that reaches level t on the line through (x1, y1) and (x2, y2).
int32_t GetTargetX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t);
// Factor on current x2 that brings sample y2 (over dark d) to its share of the target.
double GetRate(int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t d, int32_t rate, int32_t entry);
// Gain register (0..15) that brings a line maximum of level closest below entry.
int GetGainRegister(int32_t level, int currentRegister, int32_t entry);
// Offset register after a scan whose darkest sample was level.
int32_t NextOffset(int32_t current, int32_t level, int gainRegister);

class CAdjustLight {
public:
    // Which response record a measuring step fills.
    enum Level { kDark = 0, kSaturation = 1, kLightDark = 2, kLight = 3, kResult = 4 };

    tagADJUSTINFO& AdjustLightFirst(tagADJUSTINFO& record, int32_t mode);
    // Lines: one row of 16-bit samples each; back only when the record is two-sided.
    int AdjustLightNext(const CImg& front, const CImg& back, tagADJUSTINFO& record);
    // Corrects image against the reference line with the light-curve block
    // chosen by the side's light source.
    int AdjustLightCurve(const CImg& reference, CImg& image, const tagADJUSTINFO& record, int side,
                         const uint8_t* block, size_t length);

    uint8_t step() const { return m_step; }
    int32_t modeFlag() const { return m_modeFlag; }
    const tagLIGHTRESPONSELEVEL& level(Level which) const { return m_levels[which]; }

private:
    int measure(Level which, const CImg* lines[2], int sides);
    int decideSide(int side, const tagADJUSTINFO& record, int32_t currents[3]) const;
    int decideGrayAll(int side, int32_t currents[3]) const;
    // The same current for every LED of both sides.
    void setLeds(tagADJUSTINFO& record, int32_t current);

    // Before the first AdjustLightFirst every step is out of sequence.
    static constexpr uint8_t kNoCalibration = 8;

    uint8_t m_step = kNoCalibration;
    int32_t m_modeFlag = 0;
    tagLIGHTRESPONSELEVEL m_levels[5]{};
    // Per measuring step: front red, green, blue, back red, green, blue.
    CImg m_lines[4][6];
    int32_t m_leds[3] = {0, 0, 0};
};

} // namespace Kdi::Rasto::QXT72
