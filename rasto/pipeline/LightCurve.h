// Factory-measured light curves: per-pixel correction factors of a
// calibration line, kept in the scanner's memory as one 512 KiB block.
#pragma once

#include "frame/Img.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kdi::Rasto::QXT72 {

inline constexpr size_t kLightCurveBlockSize = 0x80000;

// Header of one curve record in the block (host byte order).
struct tagLCAINFOHEADER {
    uint16_t usHeaderLength; // 0 ends the block early
    uint16_t usSide;         // 0 front, 1 back
    uint16_t usSpp;          // 1 or 3
    uint16_t usBits;         // 8, 16 or 32 per stored sample
    uint32_t ulDivisor;      // 0: no correction
    uint32_t ulPixels;       // per channel
    uint32_t ulPlaneDistance;
    uint32_t ulSampleBytes; // bytes of samples after the header
    uint16_t usResolution;
    uint16_t usOrder; // 1 channel after channel, else interleaved
    uint32_t ulFlags; // bit 0: valid
    uint8_t bDropout; // present when the header is longer than 32 bytes
    uint8_t bEmphasis;
};

// One loaded curve: every value widened to 32 bits, channel after channel.
class CLightCurve {
public:
    tagLCAINFOHEADER header{};
    std::vector<uint32_t> values;

    // Value of pixel j of channel c (c 0 for one-channel curves).
    uint32_t value(int channel, uint32_t pixel) const {
        return values[size_t(channel) * header.ulPixels + pixel];
    }
    bool isValid() const { return (header.ulFlags & 1u) != 0; }
};

class CLightCurveAdjustData {
public:
    // kIPDone, kIPBadParameter for a missing, wrong-length, empty or malformed
    // block, kIPOutOfMemory when a curve cannot be held.
    int LoadData(const uint8_t* block, size_t length);
    // Corrects the 16-bit image against the reference line with the first
    // matching curve; dropout and emphasis colours 0..3, at most one set.
    int AdjustData(CImg& image, const CImg& reference, int side, int dropout, int emphasis) const;
    // 0 when the block's first word is stamp, 1 when not, 2 for a bad block.
    static int CheckTimeStamp(const uint8_t* block, size_t length, uint32_t stamp);

    void Release() { m_curves.clear(); }
    size_t size() const { return m_curves.size(); }
    const CLightCurve& curve(size_t i) const { return m_curves[i]; }

private:
    const CLightCurve* find(int side, int spp, int32_t resolution, int dropout, int emphasis) const;

    std::vector<CLightCurve> m_curves;
};

// One corrected sample: a against reference b with curve value f and divisor d.
uint16_t correctSample(uint32_t a, uint32_t b, uint32_t f, uint32_t d);

} // namespace Kdi::Rasto::QXT72
