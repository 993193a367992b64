// A page bitmap as the file writers take it: packed rows, a colour space and
// a size in points, so that the resolution travels with the pixels
// (dots per inch = pixels x 72 / points) into whatever file is written.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pgw {

struct ImageRep {
    enum class ColorSpace { DeviceWhite, DeviceRGB };

    int32_t pixelsWide = 0;
    int32_t pixelsHigh = 0;
    int32_t bitsPerSample = 8;   // 1 or 8
    int32_t samplesPerPixel = 1; // 1 or 3
    int32_t bytesPerRow = 0;
    ColorSpace colorSpace = ColorSpace::DeviceWhite;
    double pointsWide = 0.0;
    double pointsHigh = 0.0;
    std::vector<uint8_t> pixels; // bytesPerRow x pixelsHigh; 1-bit rows MSB first

    int32_t bitsPerPixel() const { return bitsPerSample * samplesPerPixel; }
    uint8_t* row(int32_t y) { return pixels.data() + size_t(y) * size_t(bytesPerRow); }
    const uint8_t* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(bytesPerRow); }
    // Dots per inch; 72 while no size in points is set.
    double xResolution() const { return pointsWide > 0.0 ? pixelsWide * 72.0 / pointsWide : 72.0; }
    double yResolution() const { return pointsHigh > 0.0 ? pixelsHigh * 72.0 / pointsHigh : 72.0; }
    void setSize(double wide, double high) {
        pointsWide = wide;
        pointsHigh = high;
    }

    // A zero-filled bitmap of 1, 8 or 24 bits per pixel, rows packed to
    // `bytesPerRow` (computed from the width when 0); none for bad
    // geometry or when memory is short.
    static std::optional<ImageRep> make(int32_t width, int32_t height, int32_t bitsPerPixel,
                                        int32_t bytesPerRow = 0);
};

} // namespace pgw
