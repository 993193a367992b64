#include "CalibrationModel.h"

#include <algorithm>
#include <cmath>

namespace qxsim {
namespace {

// Gain in dB of the front end's gain registers 0 to 15.
constexpr std::array<double, 16> kGainDb = {0.0,  0.78, 1.49, 2.36, 3.15, 4.05, 4.86,  5.6,
                                            6.42, 7.16, 7.96, 8.79, 9.63, 10.4, 11.19, 11.97};
// Level with offset 0 and no light: the front end's negative pedestal, so the
// factory offset of 102 reads a few counts above the dark target of 8.
constexpr double kPedestal = -40.0;
// Counts per offset step at unit gain.
constexpr double kOffsetStep = 256.0 * 2.34 / 1200.0;
// Counts per unit of LED current at 300 dpi: about 600 units reach the
// calibration's white target of 182, well inside the current limit of 871.
constexpr double kOwnLedResponse = 0.30;
constexpr double kCrossTalk = 0.02;
// Shorter exposure above 300 dpi, still within the limit of 1550 there.
constexpr int kFullExposureDpi = 300;
// The back sensor is a little less sensitive.
constexpr double kBackResponse = 0.95;
// Light falls off towards the ends of the sensor.
constexpr double kVignetting = 0.12;

double noise(int side, int channel, int x) {
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(side * 3 + channel) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return double(h % 3) - 1.0; // -1, 0 or +1 count
}

} // namespace

uint8_t calibrationSample(const AdjustSide& regs, int side, int channel, int x, int width, int xResolution,
                          bool lampsOn) {
    const double gain = std::pow(10.0, kGainDb[std::min<int>(regs.gain[0], 15)] / 20.0);
    const double offset = int8_t(regs.offset[channel]) * kOffsetStep;
    double light = 0.0;
    if (lampsOn) {
        const double mid = width / 2.0;
        const double d = width > 1 ? (x - mid) / mid : 0.0;
        double exposure = (1.0 - kVignetting * d * d) * (side == 0 ? 1.0 : kBackResponse);
        if (xResolution > kFullExposureDpi)
            exposure *= double(kFullExposureDpi) / xResolution;
        for (int led = 0; led < 3; ++led)
            light += regs.led[led] * (led == channel ? kOwnLedResponse : kCrossTalk) * exposure;
    }
    const double v = gain * (kPedestal + offset + light + noise(side, channel, x));
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

std::vector<uint8_t> calibrationImage(const CalibrationScan& scan, const std::array<AdjustSide, 2>& regs) {
    const size_t rowBytes = size_t(scan.widthPerSide) * scan.windows * scan.components;
    std::vector<uint8_t> image(rowBytes * std::max(scan.lines, 0));
    if (image.empty())
        return image;
    uint8_t* row = image.data();
    for (int side = 0; side < scan.windows; ++side) {
        for (int x = 0; x < scan.widthPerSide; ++x) {
            std::array<uint8_t, 3> rgb{};
            for (int c = 0; c < 3; ++c)
                rgb[c] = calibrationSample(regs[side], side, c, x, scan.widthPerSide, scan.xResolution,
                                           scan.lampsOn);
            uint8_t* px = row + (size_t(side) * scan.widthPerSide + x) * scan.components;
            if (scan.components == 3)
                std::copy(rgb.begin(), rgb.end(), px);
            else
                *px = uint8_t((rgb[0] + rgb[1] + rgb[2]) / 3);
        }
    }
    for (int y = 1; y < scan.lines; ++y)
        std::copy(row, row + rowBytes, image.data() + rowBytes * y);
    return image;
}

} // namespace qxsim
