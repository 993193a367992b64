/*
 * Turns 8-bit three-sample lines into 1-bit lines in which a set bit is black. Start rejects other
 * sample formats before handing over to the base class; each Line then passes its pixel test to
 * ColorLine, which locates the samples and packs the bits.
 */
#include "filters/KdiIp/cbfunc_color.h"

#include "frame/LastError.h"

#include <cstring>

namespace {

// round(i * weight / 1000), halves rounded up.
constexpr std::array<uint8_t, 256> GrayWeights(int32_t weightPerMille) {
    std::array<uint8_t, 256> table{};
    for (int32_t i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = static_cast<uint8_t>((i * weightPerMille + 500) / 1000);
    return table;
}

} // namespace

// The weights add up to 991, so white gives 74 + 150 + 29 = 253 and a slice of 254 or more turns
// every pixel black.
extern const std::array<uint8_t, 256> RedToGray = GrayWeights(290);
extern const std::array<uint8_t, 256> GreenToGray = GrayWeights(587);
extern const std::array<uint8_t, 256> BlueToGray = GrayWeights(114);

int CBFuncColor::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    if (dst == nullptr || src == nullptr || src->lBps != 8 || src->lSpp != 3 || dst->lBps != 1 ||
        dst->lSpp != 1) {
        IpSetLastError(kBinErrUnsupported);
        return 0;
    }
    return CBFunc::Start(dst, src, info);
}

template <class IsBlack> void CBFuncColor::ColorLine(IsBlack isBlack) {
    if (m_rgbOrder > 1) {
        // Neither pixel nor line order: nothing to read, only the line counts.
        ++m_lineCount;
        return;
    }
    // Black is only ORed in below, so old bits must be cleared first.
    std::memset(m_dstLine, 0, static_cast<size_t>((m_width + 7) / 8));
    const bool planes = m_rgbOrder == 1;
    const uint8_t* r = m_srcLine;
    const uint8_t* g = planes ? r + m_srcSync : r + 1;
    const uint8_t* b = planes ? r + 2 * m_srcSync : r + 2;
    const int32_t step = planes ? 1 : 3;
    for (int32_t x = 0; x < m_width; ++x, r += step, g += step, b += step)
        if (isBlack(*r, *g, *b))
            m_dstLine[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    NextLine();
}

void CBFuncToMonoChrome::Line() {
    const int32_t slice = m_curSlice;
    ColorLine([slice](uint8_t r, uint8_t g, uint8_t b) {
        return RedToGray[r] + GreenToGray[g] + BlueToGray[b] < slice;
    });
}

void CBFuncLumeno::Line() {
    const int32_t slice = m_curSlice;
    // One sample at or above the slice keeps the pixel white: with slice 128, (0, 0, 200) stays
    // white, though its weighted gray of 23 would be black.
    ColorLine([slice](uint8_t r, uint8_t g, uint8_t b) { return r < slice && g < slice && b < slice; });
}
