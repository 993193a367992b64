#pragma once
// The analogue front end of the simulated sensor: what a calibration scan of
// the internal white reference reads under the gain, offset and LED registers.
// Every sample grows monotonically with each register.

#include <array>
#include <cstdint>
#include <vector>

#include "SimScanner.h"

namespace qxsim {

struct CalibrationScan {
    int windows = 1;      // 1 front, 2 front and back side by side
    int widthPerSide = 0; // pixels
    int lines = 0;
    int components = 1; // 1 gray, 3 RGB in pixel order
    int xResolution = 300;
    bool lampsOn = true; // the offset scans read with the LEDs off
};

// One 8-bit sample of a channel (0 red, 1 green, 2 blue) at pixel x of a side.
uint8_t calibrationSample(const AdjustSide& regs, int side, int channel, int x, int width, int xResolution,
                          bool lampsOn);

// Rows of the calibration scan, each the front then the back.
std::vector<uint8_t> calibrationImage(const CalibrationScan& scan, const std::array<AdjustSide, 2>& regs);

} // namespace qxsim
