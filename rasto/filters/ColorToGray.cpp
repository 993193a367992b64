/*
 * Turns pixel-order colour pages into gray ones by a weighted sum of each pixel's three samples.
 * The result is built in a second image and attached to the caller's only when complete, so a
 * refusal or failed allocation leaves the page as it was.
 */
#include "filters/ColorToGray.h"

#include "filters/StagePixels.h"
#include "frame/Img.h"

namespace Kdi::Rasto {
namespace {

// Luminance weights in thousandths.
constexpr int32_t kWeightFirst = 299;
// The three weights add up to 1000, so equal samples keep their value and the sum cannot pass 255.
// Samples 100, 200, 50 give 153000 / 1000 = 153.
constexpr int32_t kWeightSecond = 587;
constexpr int32_t kWeightThird = 114;

bool isEightBitColor(const Kdi::tagIMAGEINFO& info) {
    return info.lBps == 8 && info.lSpp == 3;
}

} // namespace

int CColorToGray::setInfo(CImg& image, void*) {
    return isEightBitColor(*static_cast<Kdi::tagIMAGEINFO*>(image)) ? kIPDone : kIPBadParameter;
}

int CColorToGray::ColorToGray(CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (!isEightBitColor(info))
        return kIPBadParameter;
    if (info.ulRGBOrder != 0)
        return kIPNotSupported;
    if (hasNoPixels(info))
        return kIPDone;
    if (!rowsFit(info, int64_t(info.lWidth) * 3))
        return kIPBadParameter;

    CImg gray;
    if (!gray.createImg(info.lXpos, info.lYpos, info.lWidth, info.lHeight, info.lWidth, 8, 1, 0,
                        info.lXResolution, info.lYResolution))
        return kIPBadParameter;
    if (gray.isNull())
        return kIPOutOfMemory;
    unsigned char* out = static_cast<Kdi::tagIMAGEINFO*>(gray)->pImg;
    // The source moves on by lSync and may have padding, while out simply runs on, which needs
    // gray lines of exactly lWidth bytes.
    for (int32_t y = 0; y < info.lHeight; ++y) {
        const unsigned char* p = info.pImg + int64_t(y) * info.lSync;
        for (int32_t x = 0; x < info.lWidth; ++x, p += 3)
            *out++ = static_cast<unsigned char>(
                (kWeightFirst * p[0] + kWeightSecond * p[1] + kWeightThird * p[2]) / 1000);
    }
    // Last, because info and p refer to the page being replaced.
    image.attachImg(gray);
    return kIPDone;
}

} // namespace Kdi::Rasto
