/*
 * Reduces a one-row white reference line to a mean colour and paints that colour over the part of
 * a page outside the document. makeShadingData stores the means in m_average, platenSamples
 * narrows them to bytes and refuses pages they do not fit, and fixPlatenImage paints the margins.
 * The means start at zero, so a reference line has to be measured before painting gives the platen
 * colour.
 */
#include "pipeline/Shading.h"

#include "frame/ImageLayout.h"
#include "pipeline/PlaneOrder.h"

#include <algorithm>
#include <cstring>

namespace Kdi::Rasto::QXT72 {
namespace {

// Mean of count samples, step apart, truncated.
template <class T> uint16_t meanOf(const uint8_t* base, int32_t count, int step) {
    // The count must be above zero, as it divides. Samples 250, 251 and 251 give 752 / 3 = 250.
    // The sum has 64 bits because 16-bit samples could overflow 32 bits from 65538 samples on.
    const T* p = reinterpret_cast<const T*>(base);
    uint64_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += p[int64_t(i) * step];
    return static_cast<uint16_t>(sum / uint64_t(count));
}

uint16_t channelMean(const Kdi::tagIMAGEINFO& line, int channel) {
    // In line order a channel is its own row, so its samples are adjacent; any other order is read
    // as interleaved. Channel 2 of a 16-bit colour line then starts at byte 4 and steps by 3
    // samples.
    const bool planes = line.ulRGBOrder == kLineOrder;
    const int step = planes ? 1 : line.lSpp;
    const int sb = line.lBps / 8;
    const uint8_t* base = line.pImg + (planes ? int64_t(channel) * line.lSync : int64_t(channel) * sb);
    return sb == 1 ? meanOf<uint8_t>(base, line.lWidth, step) : meanOf<uint16_t>(base, line.lWidth, step);
}

// Page samples are 8 bits; a 16-bit reference here holds widened 8-bit values.
uint8_t paintValue(uint16_t mean) {
    return static_cast<uint8_t>(std::min<uint16_t>(mean, 255));
}

} // namespace

int CShading::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagSHADINGINFO*>(info);
    if (record == nullptr || record->ulSize != kShadingInfoSize)
        return kIPBadParameter;
    m_info = *record;
    return kIPDone;
}

int CShading::makeShadingData(const CImg& line) {
    const Kdi::tagIMAGEINFO& info = *static_cast<const Kdi::tagIMAGEINFO*>(line);
    if (line.isNull() || !describesBlock(info) || info.lHeight != 1 || (info.lBps != 8 && info.lBps != 16) ||
        (info.lSpp != 1 && info.lSpp != 3))
        return kIPBadParameter;
    tagSHADING_AVARAGE average;
    average.isColor = info.lSpp == 3;
    if (average.isColor) {
        average.red = channelMean(info, 0);
        average.green = channelMean(info, 1);
        average.blue = channelMean(info, 2);
    } else {
        average.gray = channelMean(info, 0);
    }
    m_average = average;
    return kIPDone;
}

void paintPixels(uint8_t* row, int32_t from, int32_t to, const uint8_t samples[3], int spp) {
    uint8_t* p = row + int64_t(from) * spp;
    if (spp == 1) {
        // Without the test a negative length would turn into a huge size_t.
        if (to > from)
            std::memset(p, samples[0], size_t(to - from));
        return;
    }
    for (int32_t x = from; x < to; ++x, p += spp)
        std::memcpy(p, samples, size_t(spp));
}

bool CShading::platenSamples(const Kdi::tagIMAGEINFO& info, uint8_t samples[3]) const {
    // One byte per sample is painted, so only 8-bit pages can take it.
    if (info.pImg == nullptr || !describesBlock(info) || info.lBps != 8 ||
        (info.lSpp == 3) != (m_average.isColor != 0) || (info.lSpp != 1 && info.lSpp != 3))
        return false;
    samples[0] = paintValue(info.lSpp == 3 ? m_average.red : m_average.gray);
    samples[1] = paintValue(m_average.green);
    samples[2] = paintValue(m_average.blue);
    return true;
}

int CShading::fixPlatenImage(CImg& image, const Kdi::tagRECT& rect) {
    uint8_t colour[3];
    if (!platenSamples(*static_cast<Kdi::tagIMAGEINFO*>(image), colour))
        return kIPBadParameter;
    if (const int r = convertPlaneOrder(image, kPixelOrder); r != kIPDone)
        return r == kIPOutOfMemory ? r : kIPBadParameter;
    // Read after the conversion, which may have changed the row length and the pixel pointer.
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    const int32_t width = info.lWidth, height = info.lHeight;
    const int32_t top = std::clamp(rect.top, 0, height), bottom = std::clamp(rect.bottom, 0, height);
    const int32_t left = std::clamp(rect.left, 0, width), right = std::clamp(rect.right, 0, width);
    const int spp = info.lSpp;
    auto row = [&](int32_t y) { return info.pImg + int64_t(y) * info.lSync; };
    auto paint = [&](int32_t y, int32_t from, int32_t to) { paintPixels(row(y), from, to, colour, spp); };
    // Whole rows: paint the first, copy it to the rest.
    auto paintRows = [&](int32_t from, int32_t to) {
        if (from >= to)
            return;
        paint(from, 0, width);
        for (int32_t y = from + 1; y < to; ++y)
            std::memcpy(row(y), row(from), size_t(width) * spp);
    };
    // With height 100, top 10 and bottom 90, rows 0 to 9 and 90 to 99 are painted whole and the
    // rest only at the sides. An empty rectangle at 0 paints the whole page.
    paintRows(0, top);
    for (int32_t y = top; y < bottom; ++y) {
        paint(y, 0, left);
        paint(y, right, width);
    }
    paintRows(std::max(bottom, top), height);
    return kIPDone;
}

} // namespace Kdi::Rasto::QXT72
