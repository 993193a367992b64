/*
 * Replaces the three samples of every pixel with one value, so the page keeps its colour layout
 * but looks gray. Dropout repeats the chosen channel, while emphasis repeats the mean of the other
 * two. The page is changed in place, row by row, after its format has been checked.
 */
#include "filters/ColorChannelPass.h"

#include "filters/StagePixels.h"
#include "frame/IPBase.h"

namespace Kdi::Rasto {
namespace {

constexpr uint32_t kColorNone = 0;
constexpr uint32_t kColorLastChannel = 3;

void dropOutColorLine(unsigned char* p, int32_t width, int channel) {
    for (int32_t x = 0; x < width; ++x, p += 3)
        p[0] = p[1] = p[2] = p[channel];
}

void emphasisColorLine(unsigned char* p, int32_t width, int channel) {
    // Picks the two channels other than the chosen one. For channel 0, samples 10, 20, 31 become
    // (20 + 31) >> 1 = 25.
    const int a = channel == 0 ? 1 : 0;
    const int b = channel == 2 ? 1 : 2;
    for (int32_t x = 0; x < width; ++x, p += 3)
        p[0] = p[1] = p[2] = static_cast<unsigned char>((p[a] + p[b]) >> 1);
}

} // namespace

int runColorChannelPass(CImg& image, uint32_t color, ChannelPass kind) {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (info.lBps != 8 || info.lSpp != 3)
        return kIPBadParameter;
    if (info.ulRGBOrder != 0)
        return kIPNotSupported;
    // Tested after the format, so colour 0 still fails on a page that is not 8-bit three-sample.
    if (color == kColorNone)
        return kIPDone;
    if (color > kColorLastChannel)
        return kIPNotSupported;
    if (hasNoPixels(info))
        return kIPDone;
    if (!rowsFit(info, int64_t(info.lWidth) * 3))
        return kIPBadParameter;

    const int channel = static_cast<int>(color) - 1;
    for (int32_t y = 0; y < info.lHeight; ++y) {
        unsigned char* row = info.pImg + int64_t(y) * info.lSync;
        if (kind == ChannelPass::DropOut)
            dropOutColorLine(row, info.lWidth, channel);
        else
            emphasisColorLine(row, info.lWidth, channel);
    }
    return kIPDone;
}

} // namespace Kdi::Rasto
