/*
 * Loads light curves from a binary block and uses them to correct 16-bit scan images in place.
 * LoadData walks the records one after another, checks each against the bytes left and stores its
 * factors as 32-bit values, one channel after the other. AdjustData then looks up the curve that
 * fits the side, samples, resolution and colour mode, and scales each sample's distance from the
 * reference line. Without a successful LoadData there are no curves, and AdjustData returns
 * kIPBadParameter.
 */
#include "pipeline/LightCurve.h"

#include "frame/IPBase.h"
#include "pipeline/ChannelRow16.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Kdi::Rasto::QXT72 {
namespace {

constexpr uint32_t kNoDataMark = 0xFFFFFFFF;
constexpr size_t kBlockHeaderSize = 12;
// A record header holds at least the fields up to the flags word.
constexpr size_t kMinRecordHeader = 32;

// Copying the bytes keeps the read valid at unaligned positions, which occur because a record's
// length may be odd.
template <class T> T readAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

tagLCAINFOHEADER parseHeader(const uint8_t* p) {
    tagLCAINFOHEADER h{};
    h.usHeaderLength = readAt<uint16_t>(p);
    h.usSide = readAt<uint16_t>(p + 2);
    h.usSpp = readAt<uint16_t>(p + 4);
    h.usBits = readAt<uint16_t>(p + 6);
    h.ulDivisor = readAt<uint32_t>(p + 8);
    h.ulPixels = readAt<uint32_t>(p + 12);
    h.ulPlaneDistance = readAt<uint32_t>(p + 16);
    h.ulSampleBytes = readAt<uint32_t>(p + 20);
    h.usResolution = readAt<uint16_t>(p + 24);
    h.usOrder = readAt<uint16_t>(p + 26);
    h.ulFlags = readAt<uint32_t>(p + 28);
    h.bDropout = h.usHeaderLength > 32 ? p[32] : 0;
    h.bEmphasis = h.usHeaderLength > 33 ? p[33] : 0;
    return h;
}

uint32_t storedValue(const uint8_t* p, int bytes) {
    switch (bytes) {
    case 1:
        return *p;
    case 2:
        return readAt<uint16_t>(p);
    default:
        return readAt<uint32_t>(p);
    }
}

// Fills curve.values (channel after channel) from the stored samples; false
// when a sample would lie outside them.
bool loadValues(CLightCurve& curve, const uint8_t* samples) {
    const tagLCAINFOHEADER& h = curve.header;
    const int bytes = h.usBits / 8;
    const int channels = h.usSpp;
    const uint64_t pixels = h.ulPixels;
    // Channel planes one plane distance apart, or the channels of a pixel side by side.
    const bool planar = channels == 1 || h.usOrder == 1;
    // Bytes from the first sample to the end of the last. Three planes 2000 bytes apart with 1000
    // two-byte samples need 2 * 2000 + 2000 = 6000. Checking this before the resize also keeps a
    // false pixel count from requesting a huge array.
    const uint64_t needed =
        planar ? uint64_t(channels - 1) * h.ulPlaneDistance + pixels * bytes : pixels * channels * bytes;
    if (needed > h.ulSampleBytes)
        return false;
    curve.values.resize(size_t(pixels) * channels);
    for (int c = 0; c < channels; ++c) {
        for (uint64_t j = 0; j < pixels; ++j) {
            const uint64_t at =
                planar ? uint64_t(c) * h.ulPlaneDistance + j * bytes : (j * channels + c) * bytes;
            curve.values[size_t(c * pixels + j)] = storedValue(samples + at, bytes);
        }
    }
    // From here the header describes values instead of the stored samples; 1000 pixels give planes
    // 4000 bytes apart. This must follow the copy, because the loop reads the stored plane
    // distance through the same header.
    curve.header.usBits = 32;
    curve.header.usOrder = 1;
    curve.header.ulPlaneDistance = static_cast<uint32_t>(pixels * 4);
    return true;
}

bool fitsCurve(const CLightCurve& curve, int side, int spp, int32_t resolution, int dropout, int emphasis) {
    const tagLCAINFOHEADER& h = curve.header;
    if (h.usSide != side || !curve.isValid() || h.usResolution != resolution)
        return false;
    // Dropout pairs a one-sample image with a three-channel curve, of which AdjustData uses one
    // channel. Emphasis needs a curve with its flag set, whatever the flag's value, and plain
    // scans need both flags clear.
    if (dropout != 0)
        return h.usSpp == 3 && spp == 1;
    if (emphasis != 0)
        return h.usSpp == spp && h.bEmphasis != 0;
    return h.usSpp == spp && h.bDropout == 0 && h.bEmphasis == 0;
}

} // namespace

// Scales the part of a above b by f/d, rounded to nearest, and adds b again. With a = 1000, b =
// 200, f = 150 and d = 100, 800 becomes 1200 and the result is 1400. A sample at or below b yields
// b, a zero divisor leaves a as it is, and results past 65535 are capped.
uint16_t correctSample(uint32_t a, uint32_t b, uint32_t f, uint32_t d) {
    if (d == 0)
        return static_cast<uint16_t>(a);
    // 64-bit so that large factors cannot wrap.
    const uint64_t above = a > b ? a - b : 0;
    return static_cast<uint16_t>(std::min<uint64_t>(0xFFFF, (above * f + d / 2) / d + b));
}

int CLightCurveAdjustData::LoadData(const uint8_t* block, size_t length) {
    // Old curves go first, so a failed load leaves none behind.
    Release();
    if (block == nullptr || length != kLightCurveBlockSize || readAt<uint32_t>(block) == kNoDataMark)
        return kIPBadParameter;
    const uint32_t count = readAt<uint32_t>(block + 8);
    if (count > (length - kBlockHeaderSize) / kMinRecordHeader)
        return kIPBadParameter; // more records than the block can hold
    int result = kIPDone;
    try {
        m_curves.resize(count);
        size_t pos = kBlockHeaderSize;
        for (CLightCurve& curve : m_curves) {
            if (length - pos < kMinRecordHeader) {
                result = kIPBadParameter;
                break;
            }
            curve.header = parseHeader(block + pos);
            const tagLCAINFOHEADER& h = curve.header;
            const size_t available = length - pos;
            // The order matters: the header length is compared with available before it is
            // subtracted, so the difference cannot wrap, and loadValues runs last because it
            // relies on the checked depth and channel count.
            if (h.usHeaderLength < kMinRecordHeader || h.usHeaderLength > available ||
                h.ulSampleBytes > available - h.usHeaderLength ||
                (h.usBits != 8 && h.usBits != 16 && h.usBits != 32) || (h.usSpp != 1 && h.usSpp != 3) ||
                !loadValues(curve, block + pos + h.usHeaderLength)) {
                result = kIPBadParameter;
                break;
            }
            // The next record follows directly: a 32-byte header with 6000 sample bytes at
            // position 12 puts it at 6044.
            pos += h.usHeaderLength + size_t(h.ulSampleBytes);
        }
    } catch (const std::bad_alloc&) {
        result = kIPOutOfMemory;
    }
    if (result != kIPDone)
        Release();
    return result;
}

// The first fitting record wins. The pointer leads into m_curves, so it must not be kept across
// another LoadData.
const CLightCurve* CLightCurveAdjustData::find(int side, int spp, int32_t resolution, int dropout,
                                               int emphasis) const {
    for (const CLightCurve& curve : m_curves) {
        if (fitsCurve(curve, side, spp, resolution, dropout, emphasis))
            return &curve;
    }
    return nullptr;
}

int CLightCurveAdjustData::AdjustData(CImg& image, const CImg& reference, int side, int dropout,
                                      int emphasis) const {
    if ((dropout != 0 && emphasis != 0) || dropout < 0 || dropout > 3 || emphasis < 0 || emphasis > 3 ||
        !isSample16Image(image) || !isSample16Image(reference))
        return kIPBadParameter;
    const Kdi::tagIMAGEINFO& img = *static_cast<Kdi::tagIMAGEINFO*>(image);
    const Kdi::tagIMAGEINFO& ref = *static_cast<const Kdi::tagIMAGEINFO*>(reference);
    if (ref.lSpp != img.lSpp)
        return kIPBadParameter;
    const CLightCurve* curve = find(side, img.lSpp, img.lXResolution, dropout, emphasis);
    if (curve == nullptr)
        return kIPBadParameter;
    // Pixels beyond the shortest of image, reference and curve keep their values.
    const int64_t n = std::min<int64_t>({img.lWidth, ref.lWidth, curve->header.ulPixels});
    const uint32_t divisor = curve->header.ulDivisor;
    for (int32_t y = 0; y < img.lHeight; ++y) {
        for (int c = 0; c < img.lSpp; ++c) {
            // Dropout 1 to 3 selects curve channel 0 to 2 for the image's single channel.
            const int curveChannel = img.lSpp == 3 ? c : (dropout != 0 ? dropout - 1 : 0);
            const ChannelRow16 a = channelRow16(img, y, c);
            // Row 0 of the reference serves every image row, so one line is enough.
            const ChannelRow16 b = channelRow16(ref, 0, c);
            for (int64_t j = 0; j < n; ++j)
                a[j] = correctSample(a[j], b[j], curve->value(curveChannel, uint32_t(j)), divisor);
        }
    }
    return kIPDone;
}

// Compares the block's first word with stamp: 0 means equal, 1 different. It needs no loaded
// curves.
int CLightCurveAdjustData::CheckTimeStamp(const uint8_t* block, size_t length, uint32_t stamp) {
    if (block == nullptr || length != kLightCurveBlockSize)
        return kIPBadParameter;
    return readAt<uint32_t>(block) == stamp ? 0 : 1;
}

} // namespace Kdi::Rasto::QXT72
